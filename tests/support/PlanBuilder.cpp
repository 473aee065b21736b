// SPDX-License-Identifier: MIT
#include "support/PlanBuilder.h"

#include <bit>
#include <stdexcept>

namespace {

// Lowest byte first whatever the machine's own order: 140 becomes 8C 00 00 00.
void U32(std::string& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// The length goes before the bytes: one byte below 255, else FF and two bytes, low one first, else
// FF FF FF and four bytes. A text of 300 bytes starts with FF 2C 01. The length 0xFFFE already
// takes the longest form.
void Text(std::string& out, const std::string& s)
{
    if (s.size() < 255) {
        out.push_back(static_cast<char>(s.size()));
    } else if (s.size() < 0xFFFE) {
        out.push_back('\xFF');
        out.push_back(static_cast<char>(s.size() & 0xFF));
        out.push_back(static_cast<char>(s.size() >> 8));
    } else {
        out += "\xFF\xFF\xFF";
        U32(out, static_cast<std::uint32_t>(s.size()));
    }
    out += s;
}

// Walks over bytes, which it only refers to and which must outlive it. Only Take() moves at, so
// the other two build on its check for the end.
struct Reader {
    const std::string& bytes;
    std::size_t at = 0;
    std::string Take(std::size_t n)
    {
        // at never passes the size, so this difference cannot wrap, whatever length a damaged plan
        // claims.
        if (bytes.size() - at < n)
            throw std::runtime_error("plan ends early");
        std::string s = bytes.substr(at, n);
        at += n;
        return s;
    }
    std::uint32_t U32()
    {
        const std::string s = Take(4);
        std::uint32_t v = 0;
        for (int i = 3; i >= 0; --i)
            v = v << 8 | static_cast<unsigned char>(s[static_cast<std::size_t>(i)]);
        return v;
    }
    // The reverse of the writer's Text: FF 2C 01 gives 300, and FF FF FF sends it on to a
    // four-byte length.
    std::string Text()
    {
        std::uint32_t n = static_cast<unsigned char>(Take(1)[0]);
        if (n == 0xFF) {
            const std::string two = Take(2);
            n = static_cast<unsigned char>(two[0]) | static_cast<std::uint32_t>(static_cast<unsigned char>(two[1]))
                                                         << 8;
            if (n == 0xFFFF)
                n = U32();
        }
        return Take(n);
    }
};

} // namespace

// count must be at least 2. With 2 or 3 pages the first and last two overlap and the later labels
// win: for 2 pages only "3" and "4" remain.
PlanRecipe NewPlanRecipe(int count)
{
    PlanRecipe recipe;
    recipe.pages.resize(static_cast<std::size_t>(count));
    const std::string hyo = "\x95\x5C"; // 表
    recipe.pages[0].second = hyo + "1";
    recipe.pages[1].second = hyo + "2";
    recipe.pages[static_cast<std::size_t>(count - 2)].second = hyo + "3";
    recipe.pages[static_cast<std::size_t>(count - 1)].second = hyo + "4";
    return recipe;
}

std::string BuildPlan(const PlanRecipe& r)
{
    std::string out;
    Text(out, "1.0");
    Text(out, r.folder);
    Text(out, r.prefix);
    // The five floats go out as their bit patterns, so 87 becomes 00 00 AE 42. With the seven
    // integers and eight bytes below they make 20 + 28 + 8 = 56 bytes, the block ReadOriginalPlan
    // takes as settings.
    for (float f : {r.y, r.lx, r.cx, r.rx, r.border})
        U32(out, std::bit_cast<std::uint32_t>(f));
    for (std::int32_t i : {r.mode, r.pointSize, r.lfHeight, 0, 0, 0, r.lfWeight})
        U32(out, static_cast<std::uint32_t>(i));
    // The length is given because the first byte is zero, which would otherwise end the string at
    // once.
    out += std::string("\x00\x00\x00\x80\x03\x02\x01\x31", 8);
    Text(out, r.faceName);
    U32(out, static_cast<std::uint32_t>(r.pages.size()));
    for (const auto& [path, comment] : r.pages) {
        Text(out, path);
        Text(out, comment);
    }
    if (r.options) {
        const OptionsBlock& o = *r.options;
        // Built apart from out because their size is written ahead of them: 13 bytes plus 4 for
        // each unnumbered row, so 21 for two rows, plus whatever later holds.
        std::string fields;
        U32(fields, static_cast<std::uint32_t>(o.offset));
        U32(fields, static_cast<std::uint32_t>(o.align));
        fields.push_back(static_cast<char>(o.flags));
        U32(fields, static_cast<std::uint32_t>(o.unnumbered.size()));
        for (std::uint32_t row : o.unnumbered)
            U32(fields, row);
        fields += o.later;
        Text(out, "Foliotag options");
        U32(out, o.version);
        U32(out, static_cast<std::uint32_t>(fields.size()));
        out += fields;
    }
    return out;
}

OriginalPlan ReadOriginalPlan(const std::string& bytes)
{
    Reader in{bytes};
    OriginalPlan plan;
    in.Text(); // the version
    plan.folder = in.Text();
    plan.prefix = in.Text();
    plan.settings = in.Take(56);
    plan.faceName = in.Text();
    const std::uint32_t count = in.U32();
    for (std::uint32_t i = 0; i < count; ++i) {
        // The path is read in a statement of its own, since the order in which arguments are
        // evaluated is not fixed and the comment could otherwise be read first.
        std::string path = in.Text();
        plan.pages.emplace_back(std::move(path), in.Text());
    }
    // Whatever follows, such as an options block, is left unread.
    plan.end = in.at;
    return plan;
}
