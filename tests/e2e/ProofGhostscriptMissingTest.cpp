// SPDX-License-Identifier: MIT
// `foliotag proof` where the pages that cannot be numbered need Ghostscript to be seen: without it,
// or with a "gs" that does not start, their boxes and stderr say so once and how to install it, and
// the rest of the proof is written as ever.
#include "framework/ScriptedHost.h"
#include "plan/CFoliotagDoc.h"
#include "support/EpsBuilder.h"
#include "support/ProgramTest.h"
#include "support/RunProgram.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

// Drawn only by PostScript, with no image for the stamp: Ghostscript is the one way to see it.
const char* const kDrawnPage = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 100 140\n"
                               "0 setgray 0 0 100 140 rectfill\nshowpage\n";

const std::string kSheetNote = "表示には Ghostscript が必要です（sudo apt-get install ghostscript で入れて下さい）";

std::size_t Count(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

class ProofGhostscriptMissingTest : public ProgramTest {
protected:
    std::string plan = dir.File("book.dai");
    std::string pdf = dir.File("proof.pdf");

    // Page 1 numbered from its own image, pages 2 and 3 drawn only by PostScript, page 4 a file
    // that is not there (no program could show it).
    void SetUp() override
    {
        EpsRecipe white;
        white.width = 300;
        white.height = 424;
        white.dpi = 50;
        white.pixel = [](int, int) { return std::uint8_t{255}; };
        // In the order of their names, as the plan takes them.
        const std::vector<std::string> files{Eps("1-grey.eps", white), dir.File("2-drawn.eps"), dir.File("3-drawn.eps"),
                                             dir.File("4-gone.eps")};
        WriteFile(files[1], kDrawnPage);
        WriteFile(files[2], kDrawnPage);
        ScriptedHost host;
        CFoliotagDoc doc(host);
        doc.SetUpPages(4);
        doc.AssignPaths(0, files);
        doc.OnSaveDocument(plan);
    }

    ProgramOutcome Proof(const std::vector<std::string>& environment)
    {
        return Foliotag({"proof", plan, "-o", pdf, "--spreads", "1"}, {}, environment);
    }

    ProgramOutcome Tool(const std::string& program, const std::vector<std::string>& args)
    {
        return RunProgram(program, args, dir.Path());
    }

    std::string Text()
    {
        const ProgramOutcome o = Tool("/usr/bin/pdftotext", {"-layout", pdf, "-"});
        EXPECT_EQ(o.status, 0) << o.err;
        return o.out;
    }

    int Images()
    {
        const ProgramOutcome o = Tool("/usr/bin/pdfimages", {"-list", pdf});
        EXPECT_EQ(o.status, 0) << o.err;
        std::istringstream lines(o.out);
        std::string line;
        int images = 0;
        while (std::getline(lines, line)) {
            std::istringstream fields(line);
            std::string page, num, type;
            images += fields >> page >> num >> type && type == "image" ? 1 : 0;
        }
        return images;
    }

    // An empty folder of the test's own, with nothing else than what is put in it.
    std::string Folder(const std::string& name)
    {
        fs::create_directory(dir.File(name));
        return dir.File(name);
    }
};

TEST_F(ProofGhostscriptMissingTest, TheSheetAndStderrSayGhostscriptIsMissingOnce)
{
    const std::string empty = Folder("empty");
    // A "gs" there that is no program: it cannot be started.
    const std::string broken = Folder("broken");
    WriteFile(broken + "/gs", "not a program\n");
    ::chmod((broken + "/gs").c_str(), 0755);
    // A "gs" that is a wrapper of a program that is not there, as a shell reports it.
    const std::string wrapper = Folder("wrapper");
    WriteFile(wrapper + "/gs", "#!/bin/sh\nexec '" + dir.File("not-there") + "' \"$@\"\n");
    ::chmod((wrapper + "/gs").c_str(), 0755);

    struct Case {
        const char* what;
        std::string path;
        std::string line;
    };
    const std::string reinstall = ": Ghostscript could not be started to show 2 pages that cannot be numbered; they "
                                  "are drawn as boxes with their reasons. Install it again with `sudo apt-get install "
                                  "--reinstall ghostscript`\n";
    const Case cases[] = {
        {"not on PATH", empty,
         "foliotag: Ghostscript (gs) is needed to show 2 pages that cannot be numbered and is not on PATH; they are "
         "drawn as boxes with their reasons. Install it with `sudo apt-get install ghostscript`\n"},
        {"not a program", broken, "foliotag: " + broken + "/gs" + reinstall},
        {"a wrapper of nothing", wrapper, "foliotag: " + wrapper + "/gs" + reinstall},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(pdf);
        const ProgramOutcome o = Proof({"PATH=" + c.path});
        EXPECT_EQ(o.status, 1) << o.err;
        EXPECT_EQ(Count(o.err, "Ghostscript"), 1u) << o.err;
        const auto line = o.err.find(c.line);
        ASSERT_NE(line, std::string::npos) << o.err;
        // After the pages' own lines, which stay as they are, and before the summary.
        EXPECT_LT(o.err.find("page 4: "), line) << o.err;
        EXPECT_EQ(o.err.substr(line + c.line.size()),
                  "foliotag: " + pdf + ": 3 sheets of 4 pages, 3 pages with a note\n");
        for (const char* page : {"page 2: ", "page 3: "}) {
            const auto at = o.err.find(page);
            ASSERT_NE(at, std::string::npos) << o.err;
            EXPECT_EQ(o.err.substr(at, o.err.find('\n', at) - at).find("Ghostscript"), std::string::npos);
        }
        // The two pages drawn by PostScript say it on their boxes; the missing file does not.
        const std::string text = Text();
        EXPECT_EQ(Count(text, kSheetNote), 2u) << text;
        EXPECT_NE(text.find("ノンブル 1"), std::string::npos) << text;
        EXPECT_EQ(Images(), 1); // the numbered page only
        // --quiet leaves out the summary, never the note.
        const ProgramOutcome quiet = Foliotag({"proof", plan, "-o", pdf, "--quiet"}, {}, {"PATH=" + c.path});
        EXPECT_EQ(quiet.status, 1);
        EXPECT_TRUE(quiet.err.ends_with(c.line)) << quiet.err;
    }
}

TEST_F(ProofGhostscriptMissingTest, WithGhostscriptThePagesAreDrawnAndNothingIsSaid)
{
    const std::string gs = ProgramOnPath("gs");
    ASSERT_FALSE(gs.empty()) << "Ghostscript (gs) is not installed (package ghostscript; scripts/install-deps "
                                "installs it)";
    const ProgramOutcome o = Proof({});
    // The pages that cannot be numbered still carry their reasons, whose status is 1.
    EXPECT_EQ(o.status, 1) << o.err;
    EXPECT_EQ(o.err.find("Ghostscript"), std::string::npos) << o.err;
    EXPECT_NE(o.err.find("3 pages with a note\n"), std::string::npos) << o.err;
    EXPECT_EQ(Text().find("Ghostscript"), std::string::npos);
    EXPECT_EQ(Images(), 3); // the numbered page and the two drawn by Ghostscript
}

} // namespace
