// SPDX-License-Identifier: MIT
#pragma once

#include "proof/Raster.h"

#include <string>

// Ghostscript, when it is installed, for pages the stamp cannot read: it renders any EPS.
class Ghostscript {
public:
    // The "gs" program found on PATH; not Available() when there is none.
    static Ghostscript Find();
    explicit Ghostscript(std::string program = {}) : m_program(std::move(program)) {}

    bool Available() const { return !m_program.empty(); }
    const std::string& Program() const { return m_program; }

    // The file rendered into a width x height RGB picture, fitted and centred. Runs the program
    // from its path with an argument vector (no shell), in its safe mode, the file named as a
    // file even when its name looks like an option, for at most timeoutSeconds. An empty
    // raster when it fails.
    Raster Render(const std::string& file, int width, int height, int timeoutSeconds = 60) const;

private:
    std::string m_program;
};
