// SPDX-License-Identifier: MIT
// Windows paths of plans made on Windows: what is one, the mapping table (longest prefix, case
// and slashes ignored on the Windows side), the way back for new files, and the look-up on disk
// of each name across twins and letter case.
#include "framework/PathMapping.h"
#include "framework/TwinPath.h"
#include "framework/WindowsPath.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;

// A drive is one ASCII letter and a colon, followed by the end of the text or a separator, so "c:"
// counts while "C:jobs" and "CC:\x" do not. A share opens with two separators of which at least
// one is a backslash. That is what keeps "//srv/jobs" a Linux path although "/\nas" is a Windows
// one.
TEST(WindowsPath, DrivesAndSharesAreWindowsPathsAndTheRestLinux)
{
    struct Case {
        const char* text;
        bool windows;
    };
    for (const Case& c : {
             Case{"c:", true},
             Case{"C:\\jobs\\p.eps", true},
             Case{"d:/out", true},
             Case{"\\\\nas\\prepress", true},
             Case{"\\\\nas/prepress", true},
             Case{"/\\nas", true},
             Case{"\\/nas", true},
             Case{"//srv/jobs", false}, // a Linux path: the root, twice
             Case{"/srv/jobs", false},
             Case{"C:jobs", false}, // not a drive and a separator
             Case{"CC:\\x", false},
             Case{"1:\\x", false},
             Case{"jobs\\p.eps", false},
             Case{"\\jobs", false},
             Case{"", false},
         })
        EXPECT_EQ(IsWindowsPath(c.text), c.windows) << c.text;
}

// WindowsParts gives a list whose head tells the kind of path: a drive letter in upper case with
// its colon, or "\\" followed by server and share. WindowsRoot gives the part a mapping would have
// to cover.
TEST(WindowsPath, APathIsItsRootAndItsNames)
{
    using Parts = std::vector<std::string>;
    struct Case {
        const char* text;
        Parts parts;
        const char* root;
    };
    for (const Case& c : {
             Case{"c:", {"C:"}, "C:\\"},
             Case{"C:\\", {"C:"}, "C:\\"},
             Case{"c:\\jobs\\\\mag\\", {"C:", "jobs", "mag"}, "C:\\"},
             Case{"C:/jobs/./mag/../本文", {"C:", "jobs", "本文"}, "C:\\"},
             Case{"C:\\..\\..\\x", {"C:", "x"}, "C:\\"},
             Case{"\\\\nas\\prepress\\本文\\p.eps", {"\\\\", "nas", "prepress", "本文", "p.eps"}, "\\\\nas\\prepress"},
             Case{"\\\\nas/prepress/..\\..", {"\\\\", "nas", "prepress"}, "\\\\nas\\prepress"},
             Case{"\\\\nas", {"\\\\", "nas"}, "\\\\nas"},
             Case{"\\\\?\\d:\\out", {"D:", "out"}, "D:\\"},
             Case{"\\\\?\\UNC\\nas\\share\\x", {"\\\\", "nas", "share", "x"}, "\\\\nas\\share"},
         }) {
        EXPECT_EQ(WindowsParts(c.text), c.parts) << c.text;
        EXPECT_EQ(WindowsRoot(c.text), c.root) << c.text;
    }
    // For a path that is not a Windows one the two functions answer differently: no value for the
    // parts, an empty string for the root.
    EXPECT_EQ(WindowsParts("/srv/x"), std::nullopt);
    EXPECT_EQ(WindowsRoot("/srv/x"), "");
}

TEST(WindowsPath, LettersCompareWithoutCaseInTheScriptsShiftJisHolds)
{
    EXPECT_EQ(UpperCaseName("p001.eps"), "P001.EPS");
    EXPECT_EQ(UpperCaseName("ａｂｃ"), "ＡＢＣ");
    // Final sigma ς has no capital of its own and shares Σ with σ, so a fixed distance between
    // small and capital letters would fail on it.
    EXPECT_EQ(UpperCaseName("αβως"), "ΑΒΩΣ");
    // а to я lie 0x20 above their capitals, but ё lies 0x50 above Ё, so it needs its own rule.
    EXPECT_EQ(UpperCaseName("абвяё"), "АБВЯЁ");
    EXPECT_EQ(UpperCaseName("ⅰⅻ"), "ⅠⅫ");
    // The capital of ÿ is U+0178, outside the Latin-1 block. ÷ sits among the small letters
    // without being one; taking 0x20 from it would turn it into ×.
    EXPECT_EQ(UpperCaseName("éÿ÷"), "ÉŸ÷");
    EXPECT_EQ(UpperCaseName("本文ｶﾅ"), "本文ｶﾅ");
    EXPECT_EQ(UpperCaseName("a\xFF\x81z"), "A\xFF\x81Z"); // bytes that are not UTF-8 stay
    // The two names differ in letter case and also in the dash, U+301C against U+FF5E. The
    // comparison takes these twins as one character, which plain upper-casing does not show.
    EXPECT_TRUE(SameNameIgnoringCase("p1〜4.EPS", "P1～4.eps"));
    EXPECT_FALSE(SameNameIgnoringCase("p1.eps", "p2.eps"));
}

// A lenient decoder would read 0xC1 0x81 as 1 * 64 + 1 = 0x41, the letter A, and two different
// byte strings would then name one file. Such bytes have to pass through the case folding and the
// mapping look-up untouched.
TEST(WindowsPath, AnOverlongFormIsNoLetterAndMatchesOnlyItself)
{
    // "A" in two, three and four bytes, "a" in two, a surrogate and a code past U+10FFFF.
    for (const char* name : {"\xC1\x81.eps", "\xE0\x81\x81.eps", "\xF0\x80\x81\x81.eps", "\xC1\xA1.eps",
                             "\xED\xA0\x80.eps", "\xF4\x90\x80\x80.eps"}) {
        // The expected name is the input with its last four bytes, ".eps", swapped for ".EPS". The
        // odd bytes in front must stay, yet they must not stop the letters after them from being
        // folded.
        EXPECT_EQ(UpperCaseName(name), std::string(name).substr(0, std::string(name).size() - 4) + ".EPS") << name;
        EXPECT_FALSE(SameNameIgnoringCase(name, "A.EPS")) << name;
        EXPECT_FALSE(SameNameIgnoringCase(name, "a.eps")) << name;
        EXPECT_TRUE(SameNameIgnoringCase(name, name)) << name;
        const std::vector<PathMapping> mappings{{"C:\\A", "/srv/a", ""}};
        // Were the odd bytes folded to A, the name would match the prefix C:\A and the path would
        // lead to /srv/a.
        EXPECT_EQ(MapWindowsPath(mappings, std::string("C:\\") + name), std::nullopt) << name;
    }
}

// The pair is not simply cut at the first or the last "=". In C:\a=b=/srv/a=b the first leaves
// "b=/srv/a=b" and the last leaves "b"; only the middle one is followed by "/", so the prefix is
// C:\a=b. Blanks around both halves go, as does the folder's closing slash, except when the folder
// is "/" itself.
TEST(PathMappingText, APairIsSplitWhereTheLinuxFolderBegins)
{
    struct Case {
        const char* text;
        const char* prefix;
        const char* folder;
    };
    for (const Case& c : {
             Case{"C:\\jobs=/srv/jobs", "C:\\jobs", "/srv/jobs"},
             Case{"  \\\\nas\\prepress  =  /mnt/prepress/  ", "\\\\nas\\prepress", "/mnt/prepress"},
             Case{"C:\\a=b=/srv/a=b", "C:\\a=b", "/srv/a=b"},
             Case{"d:=/", "d:", "/"},
             Case{"C:\\本文=/srv/本文", "C:\\本文", "/srv/本文"},
         }) {
        MappingProblem problem;
        const auto mapping = ParsePathMapping(c.text, problem);
        ASSERT_TRUE(mapping) << c.text << ": " << problem.english;
        EXPECT_EQ(mapping->windowsPrefix, c.prefix);
        EXPECT_EQ(mapping->linuxFolder, c.folder);
        MappingProblem again;
        // Writing a mapping out and parsing it again must change nothing more, so the trimming is
        // complete after the first pass.
        EXPECT_EQ(ParsePathMapping(PathMappingText(*mapping), again), mapping);
    }
}

// Each way of going wrong has its own message: no "=" at all, a folder that does not begin with
// "/", or a left side that is no drive, folder or share. A bare "\\" without a server falls into
// the last group.
TEST(PathMappingText, WhatIsNoPairSaysWhatToWrite)
{
    struct Case {
        const char* text;
        const char* english;
    };
    for (const Case& c : {
             Case{"C:\\jobs", "is not WINDOWS-PREFIX=LINUX-FOLDER"},
             Case{"C:\\jobs=srv/jobs", "must be a full path, beginning with /"},
             Case{"/srv/jobs=/srv/jobs", "is not a Windows drive, folder or share"},
             Case{"\\\\=/mnt", "is not a Windows drive, folder or share"},
             Case{"jobs=/srv", "is not a Windows drive, folder or share"},
         }) {
        MappingProblem problem;
        EXPECT_EQ(ParsePathMapping(c.text, problem), std::nullopt) << c.text;
        // Only a piece of the English message is compared, so its wording around that piece may
        // change. The Japanese one has just to be there.
        EXPECT_NE(problem.english.find(c.english), std::string::npos) << problem.english;
        EXPECT_FALSE(problem.japanese.empty());
    }
}

TEST(PathMappingTable, TheLongestPrefixWinsAndTheFirstListedAmongEqualOnes)
{
    const std::vector<PathMapping> mappings{
        {"C:\\", "/mnt/c", "a"},
        {"c:/Jobs/", "/srv/jobs", "b"},
        {"C:\\JOBS", "/srv/other", "c"}, // the same prefix listed later: never used
        {"\\\\nas\\prepress", "/mnt/prepress", "d"},
        {"\\\\NAS", "/mnt/nas", "e"},
        {"D:", "/", "f"},
    };
    struct Case {
        const char* stored;
        std::optional<std::string> linux;
    };
    // With the folder "/" the join must not double the slash: d:\out becomes /out. A closing
    // separator of the stored path is dropped as well.
    for (const Case& c : {
             Case{"C:\\jobs\\mag\\p001.eps", "/srv/jobs/mag/p001.eps"},
             Case{"c:\\JOBS\\mag\\", "/srv/jobs/mag"},
             Case{"C:\\jobsX\\p.eps", "/mnt/c/jobsX/p.eps"}, // a name is matched whole
             Case{"c:", "/mnt/c"},
             Case{"\\\\Nas\\PrePress\\本文\\p002.eps", "/mnt/prepress/本文/p002.eps"},
             Case{"\\\\nas/prepress\\本文/p002.eps", "/mnt/prepress/本文/p002.eps"},
             Case{"\\\\nas\\other\\x.eps", "/mnt/nas/other/x.eps"},
             Case{"d:\\out", "/out"},
             Case{"E:\\x.eps", std::nullopt},
             Case{"\\\\server\\share\\x.eps", std::nullopt},
             Case{"/srv/jobs/p.eps", std::nullopt},
         })
        EXPECT_EQ(LinuxPathOf(mappings, c.stored), c.linux) << c.stored;
    // The result carries the index of the mapping used. Entries 1 and 2 have the same prefix, and
    // index 1 shows that the earlier one was taken.
    EXPECT_EQ(MapWindowsPath(mappings, "C:\\JOBS\\x")->mapping, 1u);
    EXPECT_TRUE(SameWindowsPrefix("c:/Jobs/", "C:\\JOBS"));
    EXPECT_FALSE(SameWindowsPrefix("C:\\jobs", "C:\\"));
}

// A candidate Windows path is accepted only if mapping it forward gives the same Linux path again;
// otherwise the new file would later be looked for somewhere else. The prefix is written as the
// mapping spells it, which is why /mnt/prepress alone comes back with the closing backslash.
TEST(PathMappingTable, ANewFileIsNamedTheWindowsWayWhenThatLeadsBackToIt)
{
    const std::vector<PathMapping> mappings{
        {"C:\\", "/mnt/c", ""},
        {"C:\\jobs", "/srv/jobs", ""},
        {"\\\\nas\\prepress\\", "/mnt/prepress/", ""},
    };
    struct Case {
        const char* linux;
        std::optional<std::string> windows;
    };
    for (const Case& c : {
             Case{"/srv/jobs/mag/P001.eps", "C:\\jobs\\mag\\P001.eps"},
             Case{"/mnt/c/other/x.eps", "C:\\other\\x.eps"},
             Case{"/mnt/prepress/本文/p002.eps", "\\\\nas\\prepress\\本文\\p002.eps"},
             Case{"/mnt/prepress", "\\\\nas\\prepress\\"},
             Case{"/mnt/c/jobs/x.eps", std::nullopt},    // C:\jobs\x.eps would lead to /srv/jobs/x.eps
             Case{"/mnt/c/a:b.eps", std::nullopt},       // a name Windows cannot hold
             Case{"/mnt/c/back\\slash", std::nullopt},   // nor a backslash inside a name
             Case{"/mnt/c/dot./x.eps", std::nullopt},    // nor a name ending in a dot
             Case{"/srv/elsewhere/x.eps", std::nullopt}, // no mapping holds it
             Case{"/srv/jobsX/x.eps", std::nullopt},
             Case{"relative/x.eps", std::nullopt},
         })
        EXPECT_EQ(WindowsPathOf(mappings, c.linux), c.windows) << c.linux;
}

// The table of stored paths against a folder of files, with every kind of mapping.
class StoredPathLookup : public ::testing::Test {
protected:
    // The "jobs/dup" folder gets two files whose names differ only in case, so these tests need a
    // file system that tells case apart. The file A.EPS is bait for the overlong name: if those
    // bytes were read as A, the look-up would land on it.
    void SetUp() override
    {
        for (const char* folder : {"jobs/mag", "jobs/dup", "prepress/本文", "d/out", "twin/巻〜1", "case/ＦＵＬＬ",
                                   "case/αβγ", "case/Кириллица"})
            fs::create_directories(dir.File(folder));
        for (const char* file : {"case/A.EPS", "jobs/mag/p001.eps", "jobs/mag/P002.EPS", "jobs/dup/P003.eps",
                                 "jobs/dup/p003.eps", "prepress/本文/p002.eps", "d/out/x.eps", "twin/巻〜1/p1〜4.eps",
                                 "case/ＦＵＬＬ/ａ.eps", "case/αβγ/σ.eps", "case/Кириллица/я.eps"})
            WriteFile(dir.File(file), "x");
        mappings = {
            {"C:\\", dir.File("c"), ""},
            {"C:\\jobs\\\\", dir.File("jobs") + "/", ""},
            {"\\\\nas\\prepress", dir.File("prepress"), ""},
            {"d:", dir.File("d"), ""},
            {"E:\\", dir.File("twin"), ""},
            {"F:\\", dir.File("case"), ""},
        };
    }

    TempDir dir;
    std::vector<PathMapping> mappings;
};

// Below the mapped folder each name is sought on disk in turn, and the result carries the spelling
// found there: c:\JOBS\MAG\P001.EPS ends as mag/p001.eps. Mapped says that a mapping applied, not
// that the file exists, as the missing and gone cases show. A Linux path gets no such search:
// P001.eps stays although only p001.eps is there.
TEST_F(StoredPathLookup, EachNameIsFoundAsItIsAcrossTwinsOrWithoutCase)
{
    struct Case {
        std::string stored;
        PathLookup lookup;
        std::string path;
    };
    const std::string jobs = dir.File("jobs"), prepress = dir.File("prepress");
    for (const Case& c : {
             // drive, folder, share
             Case{"d:\\out\\x.eps", PathLookup::Mapped, dir.File("d/out/x.eps")},
             Case{"C:\\jobs\\mag\\p001.eps", PathLookup::Mapped, jobs + "/mag/p001.eps"},
             Case{"\\\\nas\\prepress\\本文\\p002.eps", PathLookup::Mapped, prepress + "/本文/p002.eps"},
             // trailing and doubled separators, mixed slashes
             Case{"C:\\jobs\\\\mag\\\\p001.eps", PathLookup::Mapped, jobs + "/mag/p001.eps"},
             Case{"d:\\out\\", PathLookup::Mapped, dir.File("d/out")},
             Case{"c:/jobs\\mag/p001.eps", PathLookup::Mapped, jobs + "/mag/p001.eps"},
             Case{"\\\\nas/prepress/本文\\p002.eps", PathLookup::Mapped, prepress + "/本文/p002.eps"},
             // letter case, of the prefix and of the names below it
             Case{"c:\\JOBS\\MAG\\P001.EPS", PathLookup::Mapped, jobs + "/mag/p001.eps"},
             Case{"C:\\jobs\\mag\\p002.eps", PathLookup::Mapped, jobs + "/mag/P002.EPS"},
             Case{"\\\\NAS\\PREPRESS\\本文\\P002.EPS", PathLookup::Mapped, prepress + "/本文/p002.eps"},
             // CP932 names: twins, full-width, Greek and Cyrillic letters
             Case{"E:\\巻～1\\P1～4.EPS", PathLookup::Mapped, dir.File("twin/巻〜1/p1〜4.eps")},
             Case{"F:\\ｆｕｌｌ\\Ａ.EPS", PathLookup::Mapped, dir.File("case/ＦＵＬＬ/ａ.eps")},
             Case{"F:\\ΑΒΓ\\Σ.EPS", PathLookup::Mapped, dir.File("case/αβγ/σ.eps")},
             Case{"F:\\КИРИЛЛИЦА\\Я.eps", PathLookup::Mapped, dir.File("case/Кириллица/я.eps")},
             // an overlong "A" is no letter: the name stays as stored
             Case{"F:\\\xC1\x81.eps", PathLookup::Mapped, dir.File("case/\xC1\x81.eps")},
             Case{"F:\\a.eps", PathLookup::Mapped, dir.File("case/A.EPS")},
             // found nowhere: the rest as stored, below what was found
             Case{"c:\\JOBS\\MAG\\missing.eps", PathLookup::Mapped, jobs + "/mag/missing.eps"},
             Case{"C:\\jobs\\gone\\p.eps", PathLookup::Mapped, jobs + "/gone/p.eps"},
             // no mapping
             Case{"G:\\x.eps", PathLookup::Unmapped, "G:\\x.eps"},
             Case{"\\\\other\\share\\x.eps", PathLookup::Unmapped, "\\\\other\\share\\x.eps"},
             // two names but for case
             Case{"C:\\jobs\\dup\\P003.EPS", PathLookup::Ambiguous, jobs + "/dup/P003.EPS"},
             // a Linux path as it always was
             Case{jobs + "/mag/p001.eps", PathLookup::Linux, jobs + "/mag/p001.eps"},
             Case{jobs + "/mag/P001.eps", PathLookup::Linux, jobs + "/mag/P001.eps"},
         }) {
        const ResolvedPath resolved = ResolveStoredPath(c.stored, mappings);
        EXPECT_EQ(resolved.lookup, c.lookup) << c.stored;
        EXPECT_EQ(resolved.path, c.path) << c.stored;
    }
}

TEST_F(StoredPathLookup, AnUnmappedPathNamesItsRootAndAnAmbiguousOneItsMatches)
{
    EXPECT_EQ(ResolveStoredPath("g:\\jobs\\x.eps", mappings).root, "G:\\");
    EXPECT_EQ(ResolveStoredPath("\\\\other\\share\\x.eps", mappings).root, "\\\\other\\share");
    const ResolvedPath two = ResolveStoredPath("c:\\jobs\\DUP\\p003.EPS", mappings);
    EXPECT_EQ(two.lookup, PathLookup::Ambiguous);
    // The matches are compared in order, P003 before p003, as their bytes sort. A folder listing
    // promises no order, so the result has to be ordered for this to hold.
    EXPECT_EQ(two.matches, (std::vector<std::string>{dir.File("jobs/dup/P003.eps"), dir.File("jobs/dup/p003.eps")}));
    // With an empty table a Windows path is Unmapped even though its file exists; nothing is
    // guessed from the names.
    EXPECT_EQ(ResolveStoredPath("C:\\jobs\\mag\\p001.eps", {}).lookup, PathLookup::Unmapped);
}

} // namespace
