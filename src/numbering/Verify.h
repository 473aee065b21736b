// SPDX-License-Identifier: MIT
#pragma once

#include "numbering/Preflight.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class CFoliotagDoc;

// What an output folder holds for one page, against what a run would write there now.
//
// What a run writes is worked out by the run's own code: a page that carries no number by
// design (left unnumbered or a number below 1, without a hidden gutter number, or a page the
// list's rule cannot number) is a byte copy of its source; any other page is its source with
// the bytes the stamp changes, computed by the stamp itself on the source. The output is then compared byte for byte,
// and:
// - Ok: it holds exactly those bytes.
// - Missing: there is no file at its name.
// - Unnumbered: a number is due (the stamp changes the page) and it holds the source's bytes.
// - Linked: its name is a symbolic link, or it shares its data with another name (a hard link):
//   not a file of the folder's own, whatever it holds; a run puts a file of its own at the name
//   (or refuses the page, when it is the page's source).
// - Misplaced: it holds exactly what a run writes now for another page (files renamed or
//   swapped). Looked for only among outputs that are not right, in the pages whose source is
//   this page's source file or, for an output that is not this page's source stamped, in the
//   pages whose source has its size: a folder of right outputs costs nothing more.
// - Stale: it differs, and a change since it was written explains it: either the source was
//   changed when the output was already there (its modification or status-change time is later
//   than the output's modification time; a file put back with an old modification time still
//   gets a new status-change time), or the output is the source with a stamp made with other
//   settings: it has the source's size, every byte where it differs from the source lies in the
//   source's image data and is 0 or 255 (the only bytes a stamp writes), the bytes it changes
//   are not the ones the stamp changes now (the number lies elsewhere or has another shape), and
//   no aligned 4096-byte block of it reads as zeros where the source's does not (what a write
//   the file system lost leaves, and no number covers).
// - Damaged: it differs otherwise, a copy that changes exactly the bytes the stamp changes but
//   not to the stamp's values among them; where it first differs is told for the number's
//   region (the bytes from the first the stamp writes to the last) and for the rest of the file.
// - Unverified: what a run would write could not be worked out (the stamp refused the page or
//   found no image in it), or a file could not be read.
// The names of the first six stay as scripts know them; new ones come after them.
enum class Verdict { Ok, Missing, Unnumbered, Stale, Damaged, Unverified, Misplaced, Linked };
constexpr std::size_t kVerdictCount = 8;

enum class StaleCause { None, Source, Settings };

enum class LinkKind { None, Symbolic, Hard };

struct PageVerdict {
    int row = 0;
    Verdict verdict = Verdict::Ok;
    std::string source;
    std::string output;
    // The number the output must carry; none for a page that carries none by design.
    std::optional<int> number;
    StaleCause cause = StaleCause::None;
    // Where the output first differs from what a run writes, inside the number's region and
    // outside it (Stale and Damaged).
    std::optional<std::uint64_t> firstInside;
    std::optional<std::uint64_t> firstOutside;
    std::uint64_t outputSize = 0;
    std::uint64_t expectedSize = 0;
    std::string reason; // Unverified: why, in the program's words
    // Misplaced: the page index whose run writes what the output holds.
    std::optional<int> otherRow;
    // Linked: how; where a symbolic link points; how many names share a hard-linked file; whether
    // the file is the page's source itself.
    LinkKind link = LinkKind::None;
    std::string linkTarget;
    std::uint64_t linkCount = 0;
    bool linksSource = false;
    // The page's preflight warnings, repeated from its forecast; they do not change the verdict.
    std::vector<PreflightWarning> preflight;
};

// Where page index row's output lies in folder: OutputPath's name there.
std::string OutputPathIn(const CFoliotagDoc& doc, int row, const std::string& folder);

// The verdict on page index row's output in folder; the page must have a source file. Each of
// the two files is opened for reading only and read once, block by block, so memory stays
// bounded whatever the page's size (the stamp's changes, a few rows of the image, are held).
// Reads doc only, so pages may be verified on several threads at once.
PageVerdict VerifyPage(const CFoliotagDoc& doc, int row, const std::string& folder);

// Called for each page with a source file, in page order.
using VerdictReport = std::function<void(const PageVerdict& verdict)>;

// Every page with a source file through VerifyPage on up to jobs threads; report runs on the
// calling thread, in page order, as soon as a page and all before it are done.
void VerifyPages(const CFoliotagDoc& doc, const std::string& folder, unsigned jobs, const VerdictReport& report);

// How many pages got each verdict, indexed by the verdict.
using VerdictCounts = std::array<std::size_t, kVerdictCount>;

// "ok", "missing", "unnumbered", "stale", "damaged", "unverified", "misplaced", "linked".
const char* VerdictName(Verdict verdict);
// The verdict as a person reads it: a word or two in Japanese (正常, 出力なし, ...), as verify and
// the proof's captions show it.
std::string VerdictLabel(Verdict verdict);
// The verdict with what it means and what to do, in Japanese: verify's lines and the proof's notes.
std::string VerdictText(const PageVerdict& verdict);
// "N ページ中 正常 a、なし b、..." for every verdict.
std::string VerdictSummaryText(const VerdictCounts& counts);

namespace verify_messages {
std::string SourceUnreadable(const std::string& path, int code);
std::string OutputUnreadable(const std::string& path, int code);
std::string NoImage(const std::string& path, const std::string& keyword);
std::string SourceChanged(const std::string& path);
} // namespace verify_messages
