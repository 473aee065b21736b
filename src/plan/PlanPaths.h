// SPDX-License-Identifier: MIT
#pragma once

#include "framework/Cp932.h"
#include "framework/PathMapping.h"
#include "framework/TwinPath.h"

#include <string>
#include <vector>

class CFoliotagDoc;

// The paths of a plan: stored as they were read (a plan made on Windows keeps its Windows
// paths), used as the paths they name here through the plan's path mappings.

// Why a stored path names no file here, in the list's words: a Windows path that no mapping
// covers, or one whose name matches several files but for letter case. Empty otherwise (the
// file may still be missing).
std::string PathNote(const ResolvedPath& resolved);

// A path as read from the plan file, with the path it names here as its text (the bytes stay
// those stored) and the note when it names none.
struct ReadPath {
    TextAsRead read;
    std::string note;
};
ReadPath ResolveReadPath(TextAsRead stored, const std::vector<PathMapping>& mappings);

// Why the plan's output folder is no folder here: a Windows folder that no mapping covers.
// Empty for any other folder.
std::string OutputFolderNote(const std::string& folder);

// The stored text of a path: its bytes as text, each byte kept (Cp932ToUtf8Lossless), while it
// is unchanged since they were read; else the text itself, which is stored as its CP932 form.
std::string StoredText(const std::string& text, const TextAsRead& read);

// Whether the plan is one of Windows paths: its pages with a file outside the count rows from
// first on (those about to be set) are stored as Windows paths, at least one and no Linux path
// among them.
bool StoresWindowsPaths(const CFoliotagDoc& doc, int first, int count);

// How a file newly set on a page is stored, as the page's m_sourcePathAsRead: in Windows form when
// the plan is one of Windows paths and a mapping leads the Windows form back to the file
// (WindowsPathOf), so that the plan stays usable on Windows: the Linux path with the Windows
// form's bytes. Otherwise nothing read, so that the Linux path itself is stored.
TextAsRead StoredFormOfNewPath(const std::vector<PathMapping>& mappings, bool windowsPlan,
                               const std::string& linuxPath);

// The drives and shares (WindowsRoot) of the plan's Windows paths that none of its mappings
// covers, the pages' in page order, then the output folder's; each once.
std::vector<std::string> UnmappedPrefixes(const CFoliotagDoc& doc);

// Takes mappings as the plan's, and looks up again every stored path not changed since it was
// read (the pages' and the output folder), analysing each page whose path changed. Says whether
// any did.
bool ApplyPathMappings(CFoliotagDoc& doc, std::vector<PathMapping> mappings);
