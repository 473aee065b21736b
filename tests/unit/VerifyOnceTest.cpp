// SPDX-License-Identifier: MIT
// verify reads a right output and its source once each: the keyword and the hex digits come from
// the pass that compares them, and the verdicts stay those of the stamp's own search.
#include "framework/ScriptedHost.h"
#include "numbering/Run.h"
#include "numbering/Verify.h"
#include "numbering/stamp/Stamp.h"
#include "plan/CFoliotagDoc.h"
#include "support/EpsBuilder.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// The bytes this process has read so far, as the kernel counts them.
std::uint64_t BytesRead()
{
    std::ifstream io("/proc/self/io");
    std::string name;
    std::uint64_t value = 0;
    while (io >> name >> value)
        if (name == "rchar:")
            return value;
    ADD_FAILURE() << "no rchar in /proc/self/io";
    return 0;
}

EpsRecipe Page(int mode, int encoding, int width, int height)
{
    EpsRecipe recipe;
    recipe.mode = mode;
    recipe.encoding = encoding;
    recipe.width = width;
    recipe.height = height;
    recipe.pixel = [](int x, int y) { return static_cast<std::uint8_t>(40 + (x * 3 + y * 5) % 170); };
    return recipe;
}

struct Case {
    const char* what;
    EpsRecipe recipe;
    // Where the keyword is written once more over the image data (0: not), so that the last
    // occurrence is no longer the one after the header.
    std::uint64_t keywordAgainAt = 0;
    bool fromEnd = false; // keywordAgainAt counts from the file's end
};

class VerifyOnce : public ::testing::Test {
protected:
    TempDir dir;
    std::string out = dir.File("out");
    ScriptedHost host;
    CFoliotagDoc doc{host};

    void SetUp() override
    {
        fs::create_directory(out);
        doc.SetUpPages(4);
        doc.m_outputFolder = out;
        doc.m_filePrefix = "P";
        doc.m_numbering.m_formats = PageFormats::All;
        doc.m_numbering.m_pointSize = 120;
    }

    std::string Source(const Case& c)
    {
        std::string bytes = BuildEps(c.recipe).bytes;
        if (c.keywordAgainAt != 0)
            bytes.replace(c.fromEnd ? bytes.size() - c.keywordAgainAt : c.keywordAgainAt, c.recipe.keyword.size(),
                          c.recipe.keyword);
        const std::string path = dir.File("source.eps");
        WriteFile(path, bytes);
        doc.AssignPaths(0, {path});
        fs::remove(OutputPath(doc, 0));
        PrepareRun(doc);
        NumberPages(doc, 1, [](int, const PageOutcome&) {});
        // A page the stamp refuses gets no output: its source stands there, as a run without the
        // stamp would leave it, so that the pass reads it.
        if (!fs::exists(OutputPath(doc, 0)))
            fs::copy_file(path, OutputPath(doc, 0));
        return path;
    }

    // What the stamp's own search of the source says about it: its messages, or none.
    std::string StampMessages(const std::string& source)
    {
        const int fd = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
        EXPECT_GE(fd, 0);
        const StampOutcome outcome =
            StampPage(RequestFor(doc, 0, StampToSink{fd, fs::file_size(source), [](auto, auto) {}}));
        ::close(fd);
        std::string text;
        for (const std::string& message : outcome.messages)
            text += message;
        return text;
    }
};

TEST_F(VerifyOnce, ARightOutputIsReadOnceAndItsSourceOnce)
{
    const Case cases[] = {
        {"grey binary over three blocks", Page(1, 1, 1800, 1300)},
        {"CMYK hex over several blocks", Page(4, 2, 800, 600)},
        {"grey binary, the keyword again in the data, across a block's edge", Page(1, 1, 1800, 1300),
         (std::uint64_t{1} << 20) - 4},
        {"grey hex, the keyword again near the data's end", Page(1, 2, 900, 700), 300, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string source = Source(c);
        const std::string output = OutputPath(doc, 0);
        const std::string stamped = ReadFile(output);
        ASSERT_EQ(stamped.size(), fs::file_size(source));
        const std::string messages = StampMessages(source);
        const PageVerdict first = VerifyPage(doc, 0, out);
        const std::uint64_t before = BytesRead();
        const PageVerdict verdict = VerifyPage(doc, 0, out);
        const std::uint64_t read = BytesRead() - before;
        EXPECT_EQ(verdict.verdict, first.verdict);
        if (messages.empty()) {
            EXPECT_NE(stamped, ReadFile(source));
            EXPECT_EQ(verdict.verdict, Verdict::Ok) << VerdictText(verdict);
            // Both files once, and the stamp's rows under the number again.
            EXPECT_LT(read, 2 * stamped.size() + (std::uint64_t{3} << 19)) << read;
        } else {
            EXPECT_EQ(verdict.verdict, Verdict::Unverified);
            std::string reason = messages;
            while (!reason.empty() && reason.back() == '\n')
                reason.pop_back();
            EXPECT_EQ(verdict.reason, reason);
        }

        // The source copied unchanged, one byte changed outside the number, and the number
        // missing a byte: the same verdicts and places as a comparison of every byte gives.
        if (!messages.empty())
            continue;
        const std::string bytes = ReadFile(source);
        std::size_t firstStamped = 0;
        while (bytes[firstStamped] == stamped[firstStamped])
            ++firstStamped;
        WriteFile(output, bytes);
        const PageVerdict unnumbered = VerifyPage(doc, 0, out);
        EXPECT_EQ(unnumbered.verdict, Verdict::Unnumbered);
        EXPECT_EQ(unnumbered.firstInside, firstStamped);
        EXPECT_EQ(unnumbered.firstOutside, std::nullopt);

        std::string damaged = stamped;
        damaged[100] = static_cast<char>(damaged[100] ^ 1);
        damaged[firstStamped] = bytes[firstStamped];
        WriteFile(output, damaged);
        const PageVerdict broken = VerifyPage(doc, 0, out);
        EXPECT_EQ(broken.verdict, Verdict::Damaged) << VerdictText(broken);
        EXPECT_EQ(broken.firstInside, firstStamped);
        EXPECT_EQ(broken.firstOutside, 100u);
    }
}

} // namespace
