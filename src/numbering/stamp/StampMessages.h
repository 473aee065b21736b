// SPDX-License-Identifier: MIT
// The stamp's message texts.
#pragma once

#include "numbering/ImageSite.h"

#include <string>

struct PageRecord;

namespace stamp_messages {
std::string Open(const std::string& path, int code);
std::string Mapping(const std::string& path, int code);
std::string View(const std::string& path, int code);
std::string Read(const std::string& path, int code);
std::string Write(const std::string& path, int code);
std::string Measure(int code);
std::string Encoding(const std::string& source, const std::string& copy);
std::string Colour(const std::string& source, const std::string& copy);
std::string Layout(const std::string& source, const std::string& copy, int blockSize, int padChannels, int width);
std::string InHeader(const std::string& source, const std::string& copy, const std::string& keyword);
std::string PastEnd(const std::string& source, const std::string& copy);
std::string Mask(const std::string& source, const std::string& copy, int code);
std::string Depth(const std::string& source, const std::string& copy, int bits, bool allFormats = false);
// A page whose samples cannot be told apart or written in place (the reason given, in the list's
// words).
std::string Decode(const std::string& source, const std::string& copy, const std::string& reason);

// The run's message for a page whose image the stamp cannot write into (none where the keyword
// is empty or not in the file: the run says that itself).
std::string Site(const ImageSite& site, const PageRecord& page, PageFormats formats, const std::string& copyPath);
} // namespace stamp_messages
