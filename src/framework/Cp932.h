// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Conversion between the UTF-8 held in memory and the CP932 bytes of plan and settings files.
// Both return nothing when the text cannot be converted, and throw std::bad_alloc when memory runs
// out, the converter's own included.
std::optional<std::string> Utf8ToCp932(std::string_view utf8);
std::optional<std::string> Cp932ToUtf8(std::string_view cp932);

bool IsValidUtf8(std::string_view bytes);

// Plan and settings bytes as text, never failing: a byte, or a lead byte with its partner,
// that is not CP932 shows as one U+FFFD replacement mark.
std::string Cp932ToUtf8Lenient(std::string_view cp932);

// Plan bytes as text that keeps every byte: decoded as Cp932ToUtf8Lenient decodes them, but each
// byte that starts no CP932 character is the character U+EF00 plus its value (U+EF80 to U+EFFF,
// private-use characters that no CP932 code decodes to), and decoding goes on at the next byte.
// The text gives back every byte, except which code a character with two was stored as (≒ is
// 87 90 and 81 E0).
std::string Cp932ToUtf8Lossless(std::string_view cp932);

// Characters that CP932 gives the code of a twin and reads back as that twin: 〜 as ～, — as ―,
// − as －, ‖ as ∥, ¢ as ￠, £ as ￡, ¬ as ￢, ¥ as \ and ‾ as ~. Each pair is (the character, the
// twin that reads back), both in UTF-8.
struct Cp932Twin {
    const char* character;
    const char* readBack;
};
const std::vector<Cp932Twin>& Cp932Twins();

// The text as a plan can hold it: every character of a twin pair replaced by the member that
// reads back. Applied to texts as they are entered, so what is shown is what is stored.
std::string ReadBackForm(std::string_view utf8);

// The bytes a name sorts by, its Shift-JIS form: its CP932 bytes, and the UTF-8 bytes of any
// character CP932 cannot hold.
std::string Cp932SortKey(std::string_view utf8);

// A text of a plan or settings file with the bytes it was read from.
struct TextAsRead {
    std::string text;
    std::string bytes;

    bool operator==(const TextAsRead&) const = default;
};

// The bytes to store for text: the bytes it was read from while it is the text they gave
// (a character with two codes, or bytes that are not CP932, stay as they were), else its CP932
// form; nothing when CP932 cannot hold it.
std::optional<std::string> Cp932ForFile(std::string_view text, const TextAsRead& read);

// Outside bytes (an EPS creator line) for display: as they stand when they are UTF-8, else
// decoded from CP932, else with every byte above 0x7F replaced by '?'.
std::string DisplayText(std::string_view bytes);

// The longest prefix of CP932 bytes of at most maxBytes that does not split a character.
std::string_view CutCp932(std::string_view cp932, std::size_t maxBytes);

// The longest prefix of UTF-8 text whose CP932 form has at most maxBytes; characters that
// CP932 cannot hold count as one byte each (such text is refused later, where it is written).
std::string CutUtf8ToCp932Bytes(std::string_view utf8, std::size_t maxBytes);
