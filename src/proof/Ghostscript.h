// SPDX-License-Identifier: MIT
#pragma once

#include "proof/Raster.h"

#include <cstdint>
#include <stop_token>
#include <string>
#include <vector>

class RenderBudget;

// How a render ended.
enum class RenderEnd {
    Drawn,      // the picture is there
    Failed,     // the program failed or wrote no picture (an error, its memory limit)
    TimedOut,   // stopped at its own time limit
    OverBudget, // stopped, or never started, because the proof's render budget was spent
    NotStarted, // there is no program, or it could not be started (exit status 127)
    Stopped,    // stopped, or never started, because the proof was stopped
};

struct RenderLimits {
    static constexpr int kDefaultSeconds = 60;
    // Far more than a thumbnail needs; a page's PostScript that allocates without end fails
    // at it instead of taking the machine's memory.
    static constexpr std::uint64_t kDefaultAddressSpace = std::uint64_t{1} << 30;

    int timeoutSeconds = kDefaultSeconds;
    std::uint64_t addressSpace = kDefaultAddressSpace;
    RenderBudget* budget = nullptr; // none: only the time limit bounds it
    std::stop_token stop;           // a stop asked ends the render within a tenth of a second
};

struct RenderOutcome {
    Raster picture; // empty unless Drawn
    RenderEnd end = RenderEnd::Failed;
};

// Ghostscript, when it is installed, for pages the stamp cannot read: it renders any EPS.
class Ghostscript {
public:
    // How a person gets it, for the messages that say it is missing.
    static constexpr const char* kInstallCommand = "sudo apt-get install ghostscript";

    // The "gs" program found on PATH; not Available() when there is none.
    static Ghostscript Find();
    // The program at that path; the caller's temporary folder (TMPDIR) and environment are
    // taken now, for the renders on any thread.
    explicit Ghostscript(std::string program = {});

    bool Available() const { return !m_program.empty(); }
    const std::string& Program() const { return m_program; }

    // The file rendered into a width x height RGB picture, fitted and centred. The program runs
    // from its path with an argument vector (no shell), in its safe mode, the file named as a
    // file even when its name looks like an option, and in a sandbox of its own: a new empty
    // temporary folder (its TMPDIR, TEMP, TMP, HOME and working folder, removed afterwards) is
    // the only place it may write, the page the only other file it is let read, no descriptor
    // of this process reaches it but its input, output and errors, and its address space is
    // limited, and so is its processor time (to the time limit or what is left of the budget,
    // whichever is less, so that it ends even when this process cannot end it). It runs in a
    // process group of its own, which is ended with everything in it when the render ends in
    // any way: at its time limit, when the budget is spent or a stop is asked, or when the
    // thread that started it dies (killed with this process).
    RenderOutcome Render(const std::string& file, int width, int height, const RenderLimits& limits) const;
    // The same with the default limits and no budget; an empty raster when it fails.
    Raster Render(const std::string& file, int width, int height, int timeoutSeconds = 60) const;

    // Removes the render folders that renders of killed processes left in the temporary folder.
    void RemoveAbandonedFolders() const;

private:
    std::string m_program;
    std::string m_temporaryBase;            // where the sandboxes are made
    std::vector<std::string> m_environment; // the caller's, without what the sandbox replaces
};
