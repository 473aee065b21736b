// SPDX-License-Identifier: MIT
#pragma once

#include "eps/ImageLayout.h"
#include "settings/NumberingSettings.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

struct PageRecord;

// What is known of a page's file beyond its header: from the analysis (the list's forecast) or
// from the bytes the stamp is about to change (the run's own look just before it stamps).
struct PageFileFacts {
    std::uint64_t size = 0;
    // The first image byte after the data keyword; none when the keyword is not in the file.
    std::optional<std::uint64_t> dataStart;
    // Where the header's text ends (HeaderEndIn), none without %ImageData:.
    std::optional<std::uint64_t> headerEnd;
    // Whether the ASCII hex data from the data start holds the digits of that many bytes.
    std::function<bool(std::uint64_t dataStart, std::uint64_t imageBytes)> hexHolds;
    // Whether ASCII85 or JPEG data from the data start ends in the file (TextDataEnds).
    std::function<bool(std::uint64_t dataStart)> dataEnds;
};

// The facts the analysis found of the page's file (PageRecord's data site); none when the
// analysis did not get as far as the image data.
std::optional<PageFileFacts> AnalysedFacts(const PageRecord& page);

// Why the stamp cannot write into a page's image, in the order the reasons are looked at.
enum class SiteRefusal {
    None,
    NoKeyword,       // the keyword is empty or not in the file
    Encoding,        // not an encoding written in place under the choice of formats
    Colour,          // not a colour kind written in place
    Depth,           // samples of another bit depth
    HexMarkedBinary, // binary by %ImageData:, read as hex by the prolog
    Plates,          // a DCS page, whose plates are printed instead
    Decode,          // samples that cannot be told apart (decodeReason says why)
    Layout,          // no layout the samples can be found in
    InHeader,        // the data would start inside the header's text
    PastEnd,         // the image runs past the end of the file
};

// Where the stamp writes into a page's image, or why it cannot: the one decision of whether
// the stamp can work on a page, read by the forecast and by the stamp itself.
struct ImageSite {
    SiteRefusal refusal = SiteRefusal::NoKeyword;
    std::string decodeReason;
    std::uint64_t dataStart = 0;
    // ASCII hex data; any other layout than an 8-bit grey binary one (written as it always was).
    bool hex = false;
    bool general = false;
    // ASCII85 data, and JPEG (DCT) data (binary or in ASCII85): their copies may change length.
    bool ascii85 = false;
    bool jpeg = false;
    GreyImageLayout grey;
    ImageLayout image;

    bool Writable() const { return refusal == SiteRefusal::None; }
};

ImageSite LocateImage(const PageRecord& page, PageFormats formats, const PageFileFacts& facts);

// The refusal in the list's words (empty for None): "画像データ: …".
std::string SiteRefusalText(const ImageSite& site, const PageRecord& page);
