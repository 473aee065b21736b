// SPDX-License-Identifier: MIT
#pragma once

#include "framework/LogFont.h"
#include "numbering/FontMatch.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The pixels one line of text covers, drawn without smoothing: a pixel is covered or not.
// Positions are relative to the reference point of the drawing, the top-left corner of the
// line box (the baseline lies one ascent below it when the text is not rotated).
struct TextCoverage {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> covered; // width * height, row by row, 0 or 1

    bool Empty() const { return width <= 0 || height <= 0; }
    bool At(int x, int y) const { return covered[static_cast<std::size_t>(y) * width + x] != 0; }
};

// One font at one size, ready to measure and draw. Built on FreeType; a TextFont belongs to
// the thread that opened it (faces are shared per thread).
class TextFont {
public:
    ~TextFont();
    TextFont(const TextFont&) = delete;
    TextFont& operator=(const TextFont&) = delete;

    // The font the description asks for: a negative lfHeight is the em height in pixels, a
    // positive one the line height, 0 a default size. nullptr with an errno value in error.
    static std::unique_ptr<TextFont> Open(const LogFont& font, int& error);
    // The same with the face given, as tests pin a font file.
    static std::unique_ptr<TextFont> Open(const FontChoice& choice, const LogFont& font, int& error);
    // Open's font, kept by the calling thread (a few at a time) and given again for an equal
    // description, with the glyphs it has drawn: the pages of a run share a size or two.
    static const TextFont* Shared(const LogFont& font, int& error);

    int Ascent() const;
    int Descent() const;
    // The height of one line: ascent plus descent.
    int LineHeight() const { return Ascent() + Descent(); }
    const FontChoice& Choice() const;

    // The pixels the UTF-8 text covers drawn as one line, with the underline and strike-out of
    // the description, rotated by lfEscapement (tenths of a degree, counter-clockwise).
    // false with an errno value in error (ENOMEM when the text is too large to draw).
    [[nodiscard]] bool Render(std::string_view utf8, TextCoverage& coverage, int& error) const;
    // The box Render's coverage would have (left, top, width, height; nothing in covered),
    // without drawing it: from each glyph's own ink where the text is neither turned nor lined.
    [[nodiscard]] bool InkBox(std::string_view utf8, TextCoverage& box, int& error) const;

private:
    struct Impl;
    explicit TextFont(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
};
