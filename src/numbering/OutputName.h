// SPDX-License-Identifier: MIT
#pragma once

#include <string>

// Why a folder or a prefix cannot make the names of a run's outputs. The prefix is the front
// of a file name inside the folder, never a path: a "/" in it would write elsewhere, and a NUL
// would cut the name short. An empty folder would put every page into the root folder.
enum class OutputNameFault {
    None,
    EmptyFolder,
    NulInFolder,
    SlashInPrefix,
    ControlInPrefix, // a NUL, a line break or any other control character
};

OutputNameFault FolderFault(const std::string& folder);
OutputNameFault PrefixFault(const std::string& prefix);

// The run dialog's message for a fault, in the style of the framework's validation messages.
std::string OutputNameMessage(OutputNameFault fault);
