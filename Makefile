# SPDX-License-Identifier: MIT
# The two entry points of the README; each installs, configures and builds what it needs.
JOBS ?= $(shell nproc)

.PHONY: all deps build test test-asan demo package clean

all: build

deps:
	./scripts/install-deps

build: deps
	cmake --preset release
	cmake --build --preset release -j $(JOBS)

test: build
	ctest --preset release -j $(JOBS)

test-asan: deps
	cmake --preset asan
	cmake --build --preset asan -j $(JOBS)
	ctest --preset asan -j $(JOBS)

demo: build
	./scripts/demo

package:
	JOBS=$(JOBS) ./scripts/package

clean:
	rm -rf build out
