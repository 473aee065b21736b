// SPDX-License-Identifier: MIT
#pragma once

#include "eps/Splice.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

// A copy of a page's file in which some bytes of the PostScript are replaced by others of
// another length, so that every count that depends on the length is written again: the DOS EPS
// header's PostScript length, the offsets of the preview sections (TIFF, WMF) after the
// PostScript, the header's checksum where it has one, and each "%%BeginBinary:" or
// "%%BeginData:" count whose data holds a replaced range. Every other byte is the source's.

// One piece of the copy: length bytes of the source from offset on, or bytes of its own.
struct CopyPiece {
    std::uint64_t from = 0;
    std::uint64_t length = 0;
    std::vector<unsigned char> bytes;
    bool own = false;
};

struct LengthChangedCopy {
    std::vector<CopyPiece> pieces; // in the copy's order
    std::uint64_t size = 0;        // the copy's bytes
    // Why no such copy can be made, in the list's words (empty when it can).
    std::string refusal;

    bool Made() const { return refusal.empty(); }
};

// The copy of source with the splices made (in any order; none may overlap another) and the
// counts their growth changes written again.
LengthChangedCopy PlanLengthChangedCopy(std::span<const unsigned char> source, std::vector<Splice> splices);

// The copy's bytes, its pieces of the source taken from source.
std::vector<unsigned char> CopyBytes(std::span<const unsigned char> source, const LengthChangedCopy& copy);

// Where the PostScript lies in a file: past a DOS EPS header, the section it names; else the
// whole file.
struct PostScriptSection {
    std::uint64_t start = 0, length = 0;
    bool dosHeader = false;
};
PostScriptSection PostScriptOf(std::span<const unsigned char> file);
