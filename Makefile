# SPDX-License-Identifier: MIT
# Developer shortcuts; scripts/demo and scripts/test need no make and install what they need.
JOBS ?= $(shell nproc)
export JOBS

.PHONY: all deps build test test-asan demo check-format package clean

all: build

deps:
	bash scripts/install-deps

build: deps
	cmake --preset release
	cmake --build --preset release -j $(JOBS)

test:
	bash scripts/test

test-asan:
	bash scripts/test asan

demo:
	bash scripts/demo

check-format:
	bash scripts/check-format

package:
	bash scripts/package

clean:
	rm -rf build out
