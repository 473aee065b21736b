// SPDX-License-Identifier: MIT
// Verify reads a page in blocks of 1 MiB: on a page of several MB whose number straddles a block
// edge, the stamp's bytes on both sides of the edge are expected, and a changed byte on either
// side of an edge is found and told where it lies.
#include "numbering/Run.h"
#include "numbering/Verify.h"
#include "support/RunPlanTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kBlock = std::size_t{1} << 20;
constexpr int kWidth = 2000;
constexpr int kHeight = 1700;

// Comment lines of exactly bytes bytes in all (none, or at least 3).
std::string Padding(std::size_t bytes)
{
    std::string text;
    while (bytes > 0) {
        const std::size_t line = bytes > 203 ? std::min<std::size_t>(200, bytes - 3) : bytes;
        text += "%" + std::string(line - 3, 'x') + "\r\n";
        bytes -= line;
    }
    return text;
}

class VerifyLargePage : public RunPlanTest {
protected:
    std::string source;
    std::string good;     // the run's output
    std::size_t edge = 0; // a block edge with a byte the stamp changes on each side

    // A grey page of about 3.5 MB, grown at the top and padded in its header until two bytes
    // the stamp changes lie on either side of a block edge.
    void SetUp() override
    {
        SetUpPlan(4);
        int rows = 0;
        std::size_t pad = 0;
        for (int attempt = 0; attempt < 4 && edge == 0; ++attempt) {
            EpsRecipe recipe;
            recipe.width = kWidth;
            recipe.height = kHeight + rows;
            recipe.extraHeader = Padding(pad);
            // Mid greys only: every byte the stamp writes differs from its source.
            recipe.pixel = [](int x, int y) { return static_cast<std::uint8_t>(40 + (x * 3 + y * 7) % 170); };
            source = Source(0, recipe, dir.File("large.eps"));
            const std::string from = ReadFile(source);
            const std::string stamped = Stamped(0, source);
            auto changed = [&](std::size_t at) { return at < from.size() && from[at] != stamped[at]; };
            std::optional<std::size_t> pair; // the second of the first two neighbours the stamp changes
            for (std::size_t at = 1; at < from.size() && !pair; ++at)
                if (changed(at - 1) && changed(at))
                    pair = at;
            ASSERT_TRUE(pair.has_value());
            for (std::size_t b = kBlock; b < from.size() && edge == 0; b += kBlock)
                if (changed(b - 1) && changed(b))
                    edge = b;
            // Moved forward onto the next edge: whole rows at the top, the rest in the header.
            const std::size_t shift = (*pair + kBlock - 1) / kBlock * kBlock - *pair;
            rows += static_cast<int>(shift / kWidth);
            pad += shift % kWidth;
            if (pad >= kWidth) {
                pad -= kWidth;
                ++rows;
            }
            if (pad > 0 && pad < 3) {
                pad += kWidth;
                --rows;
            }
        }
        ASSERT_NE(edge, 0u) << "no placement puts the number across a block edge";
        ASSERT_GT(ReadFile(source).size(), 3 * kBlock);
        NumberPages(doc, 1, [](int, const PageOutcome& outcome) { EXPECT_TRUE(outcome.messages.empty()); });
        good = ReadFile(Output(1));
        ASSERT_TRUE(good == Stamped(0, source));
    }
};

TEST_F(VerifyLargePage, ARightPageIsOkAndAByteChangedBesideABlockEdgeIsFound)
{
    const PageVerdict right = VerifyPage(doc, 0, out);
    EXPECT_EQ(right.verdict, Verdict::Ok) << VerdictText(right);

    const std::string from = ReadFile(source);
    // An edge before the number's region, where the stamp changes nothing.
    const std::size_t plain = kBlock;
    ASSERT_LT(plain, edge);
    ASSERT_EQ(from.substr(plain - 1, 2), good.substr(plain - 1, 2));
    struct Damage {
        const char* what;
        std::vector<std::size_t> offsets; // each byte given a grey next to its source's, which no stamp writes
        std::optional<std::size_t> inside, outside;
    };
    const std::vector<Damage> cases = {
        {"under the number, just before the edge", {edge - 1}, edge - 1, std::nullopt},
        {"under the number, just after the edge", {edge}, edge, std::nullopt},
        {"outside it, just before an edge", {plain - 1}, std::nullopt, plain - 1},
        {"outside it, just after an edge", {plain}, std::nullopt, plain},
        {"outside it in an early block and under it in a later one", {plain - 1, edge}, edge, plain - 1},
    };
    for (const Damage& c : cases) {
        SCOPED_TRACE(c.what);
        std::string damaged = good;
        for (std::size_t at : c.offsets)
            damaged[at] = static_cast<char>(from[at] ^ 0x01);
        WriteFile(Output(1), damaged);
        const PageVerdict verdict = VerifyPage(doc, 0, out);
        EXPECT_EQ(verdict.verdict, Verdict::Damaged) << VerdictText(verdict);
        EXPECT_EQ(verdict.firstInside, c.inside);
        EXPECT_EQ(verdict.firstOutside, c.outside);
    }

    // A digit's byte turned to the other value a stamp writes, just after the edge: the number's
    // footprint is the one due, its values are not.
    std::string flipped = good;
    flipped[edge] = static_cast<char>(~flipped[edge]);
    WriteFile(Output(1), flipped);
    const PageVerdict verdict = VerifyPage(doc, 0, out);
    EXPECT_EQ(verdict.verdict, Verdict::Damaged) << VerdictText(verdict);
    EXPECT_EQ(verdict.firstInside, edge);

    WriteFile(Output(1), good);
    EXPECT_EQ(VerifyPage(doc, 0, out).verdict, Verdict::Ok);
}

} // namespace
