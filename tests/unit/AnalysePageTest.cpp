// SPDX-License-Identifier: MIT
#include "framework/ExclusiveFile.h"
#include "framework/FileLock.h"
#include "framework/ScriptedHost.h"
#include "plan/CFoliotagDoc.h"
#include "support/EpsBuilder.h"
#include "support/InChild.h"
#include "support/RealEps.h"
#include "support/ShortTurnWait.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// One plan whose first page is analysed from files written into a fresh folder.
struct Analysis {
    TempDir dir;
    ScriptedHost host;
    CFoliotagDoc doc{host};
    int files = 0;

    Analysis() { doc.SetUpPages(4); }

    PageRecord& Page() { return *doc.m_pages[0]; }

    const PageRecord& Path(const std::string& path)
    {
        Page().m_sourcePath = path;
        doc.AnalysePage(0);
        return Page();
    }

    const PageRecord& Bytes(const std::string& bytes)
    {
        const std::string path = dir.File("page" + std::to_string(++files) + ".eps");
        WriteFile(path, bytes);
        return Path(path);
    }

    const PageRecord& Eps(const EpsRecipe& recipe) { return Bytes(BuildEps(recipe).bytes); }
};

EpsRecipe Recipe(const std::function<void(EpsRecipe&)>& change)
{
    EpsRecipe recipe;
    change(recipe);
    return recipe;
}

// The record as a previous analysis of another file left it, so that a reset shows.
void FillAsBefore(PageRecord& page)
{
    page.m_processable = 1;
    page.m_encoding = 1;
    page.m_creatorKind = 1;
    page.m_heightInches = 3.0f;
    page.m_widthInches = 4.0f;
    page.m_dpi = 160;
    page.m_colorKind = 1;
    page.m_dataKeyword = "before";
    page.m_imageMode = 1;
    page.m_bitsPerChannel = 8;
    page.m_heightPixels = 480;
    page.m_widthPixels = 640;
    page.m_creator = "before";
    page.m_newlineKind = 0;
    page.m_padChannels = 0;
    page.m_blockSize = 640;
}

// The record as the plan file gives it: the stored texts of page, nothing analysed yet.
PageRecord Unanalysed(const PageRecord& page)
{
    PageRecord stored;
    stored.m_sourcePath = page.m_sourcePath;
    stored.m_comment = page.m_comment;
    stored.m_sourcePathAsRead = page.m_sourcePathAsRead;
    stored.m_commentAsRead = page.m_commentAsRead;
    stored.m_unnumbered = page.m_unnumbered;
    return stored;
}

// Every analysed number at its reset value; the texts as FillAsBefore left them; readError why
// the file could not be read (0 for one that was read and held nothing).
void ExpectReset(const PageRecord& page, int readError)
{
    PageRecord reset = Unanalysed(page);
    reset.m_creator = "before";
    reset.m_dataKeyword = "before";
    reset.m_readError = readError;
    EXPECT_EQ(page, reset);
}

EpsRecipe Grey640x480()
{
    EpsRecipe recipe;
    recipe.width = 640;
    recipe.height = 480;
    recipe.dpi = 160; // a scale line of 288 x 216 points
    return recipe;
}

TEST(AnalysePage, GreyBinaryPhotoshopPage)
{
    Analysis a;
    a.Page().m_processable = 1;
    const PageRecord& page = a.Eps(Grey640x480());
    PageRecord expected = Unanalysed(page);
    expected.m_newlineKind = NewlineCrLf;
    expected.m_creator = "Adobe Photoshop Version 7.0";
    expected.m_creatorKind = CreatorPhotoshop;
    expected.m_widthPixels = 640;
    expected.m_heightPixels = 480;
    expected.m_bitsPerChannel = 8;
    expected.m_imageMode = 1;
    expected.m_padChannels = 0;
    expected.m_blockSize = 640;
    expected.m_encoding = EncodingBinary;
    expected.m_dataKeyword = "beginimage";
    expected.m_colorKind = ColorGrey;
    expected.m_widthInches = 4.0f;
    expected.m_heightInches = 3.0f;
    expected.m_dpi = 160;
    expected.m_processable = 0; // the list decides it again
    // Where the image lies: right after the keyword's line end, the one after %%BeginBinary,
    // whose line ends the header's text.
    const EpsFile file = BuildEps(Grey640x480());
    expected.m_fileSize = file.bytes.size();
    expected.m_dataStart = static_cast<std::int64_t>(file.dataOffset);
    const std::size_t marker = file.bytes.find("%%BeginBinary");
    expected.m_headerEnd = static_cast<std::int64_t>(file.bytes.find("\r\n", marker) + 2);
    EXPECT_EQ(page, expected);
    EXPECT_EQ(page.m_comment, "表1");
}

TEST(AnalysePage, EmptyPathLeavesTheRecordExactlyAsItWas)
{
    Analysis a;
    FillAsBefore(a.Page());
    const PageRecord before = a.Page();
    EXPECT_EQ(a.Path(""), before);
    EXPECT_EQ(before.m_processable, 1);
}

std::string WithNewline(const std::string& newline)
{
    EpsRecipe recipe;
    recipe.newline = newline;
    return BuildEps(recipe).bytes;
}

TEST(AnalysePage, LineEndAfterTheMarker)
{
    const struct {
        std::string bytes;
        int kind;
    } cases[] = {
        {WithNewline(std::string("\r\n")), NewlineCrLf},
        {WithNewline(std::string("\n")), NewlineLf},
        {WithNewline(std::string("\r")), NewlineCr},
        {"%!PS-Adobe-3.0 EPSF-3.0\r%%Creator: x\n", NewlineCr}, // the first line end counts
        {"%!PS-Adobe-3.0 EPSF-3.0\n\r", NewlineLf},
        {"%!PS EPSF\r", NewlineCr},                            // a CR that is the last byte
        {"%!PS-Adobe-3.0 EPSF-3.0", -1},                       // the file ends first
        {"\n\r\n%!PS-Adobe-3.0 EPSF-3.0 \t\r\n", NewlineCrLf}, // line ends before the marker do not count
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes.substr(0, 40));
        Analysis a;
        EXPECT_EQ(a.Bytes(c.bytes).m_newlineKind, c.kind);
    }
}

TEST(AnalysePage, CreatorTextAndKind)
{
    const struct {
        std::optional<std::string> creator;
        std::string text;
        int kind;
    } cases[] = {
        {"  Adobe Photoshop Version 7.0 \t", "Adobe Photoshop Version 7.0", CreatorPhotoshop},
        {"Fanfare 2.0 (Photoshop plug-in)", "Fanfare 2.0 (Photoshop plug-in)", CreatorFanfare},
        {"Adobe photoshop", "Adobe photoshop", -1}, // case-sensitive
        {"GIMP", "GIMP", -1},
        {"", "", -1},
        {std::nullopt, "不明", -1},
        // Creator lines in Shift-JIS are held as UTF-8.
        {"Photoshop \x93\xfa\x96\x7b\x8c\xea", "Photoshop 日本語", CreatorPhotoshop},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Analysis a;
        EpsRecipe recipe = Grey640x480();
        recipe.creator = c.creator;
        const PageRecord& page = a.Eps(recipe);
        EXPECT_EQ(page.m_creator, c.text);
        EXPECT_EQ(page.m_creatorKind, c.kind);
        // Any creator but Fanfare takes the " scale" rule.
        EXPECT_EQ(page.m_dpi, c.kind == CreatorFanfare ? -1 : 160);
    }
}

TEST(AnalysePage, CreatorLineThatRunsToTheEndOfTheFile)
{
    Analysis a;
    EXPECT_EQ(a.Bytes("%!PS-Adobe-3.0 EPSF-3.0\n%%Creator: Adobe Photoshop  ").m_creator, "Adobe Photoshop");
    EXPECT_EQ(a.Page().m_creatorKind, CreatorPhotoshop);
}

TEST(AnalysePage, ColourKindFromModeAndBits)
{
    const struct {
        int mode, bits, kind;
    } cases[] = {
        {1, 8, ColorGrey}, {1, 16, ColorGrey}, {1, 1, ColorBitmap}, {1, 0, ColorBitmap},
        {3, 8, ColorRgb},  {4, 8, ColorCmyk},  {2, 8, -1},          {9, 8, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " bits " << c.bits);
        Analysis a;
        EpsRecipe recipe;
        recipe.mode = c.mode;
        recipe.bitsPerChannel = c.bits;
        const PageRecord& page = a.Eps(recipe);
        EXPECT_EQ(page.m_imageMode, c.mode);
        EXPECT_EQ(page.m_bitsPerChannel, c.bits);
        EXPECT_EQ(page.m_colorKind, c.kind);
    }
}

TEST(AnalysePage, ImageDataFieldsInOrder)
{
    Analysis a;
    const PageRecord& page = a.Eps(Recipe([](EpsRecipe& s) {
        s.width = 12;
        s.height = 34;
        s.padChannels = 1;
        s.blockSize = 7;
        s.encoding = 2;
        s.keyword = "doimage";
    }));
    EXPECT_EQ(page.m_widthPixels, 12);
    EXPECT_EQ(page.m_heightPixels, 34);
    EXPECT_EQ(page.m_padChannels, 1);
    EXPECT_EQ(page.m_blockSize, 7);
    EXPECT_EQ(page.m_encoding, EncodingAscii);
    EXPECT_EQ(page.m_dataKeyword, "doimage");
}

const std::string kHead = "%!PS-Adobe-3.0 EPSF-3.0\r\n%%Creator: Adobe Photoshop\r\n";

TEST(AnalysePage, KeywordLosesItsFirstAndLastByteWhateverTheyAre)
{
    const struct {
        std::string field;
        std::string keyword;
    } cases[] = {
        {"\"beginimage\"\r\n", "beginimage"},
        {"beginimage\r\n", "eginimag"}, // no quotes: two letters go all the same
        {"'ab'\r\n", "ab"},
        {"\"\"\r\n", ""},
        {"x\r\n", ""}, // shorter than two bytes: no keyword
        {"\r\n", ""},  // the cursor stands on the line end
        {"", ""},      // the file ends after the blank
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        Analysis a;
        a.Page().m_dataKeyword = "before";
        const PageRecord& page = a.Bytes(kHead + "%ImageData: 640 480 8 1 0 640 1 " + c.field);
        EXPECT_EQ(page.m_dataKeyword, c.keyword);
        EXPECT_EQ(page.m_colorKind, ColorGrey);
    }
}

TEST(AnalysePage, FieldsBeforeAFaultAreKept)
{
    const std::string scale = "288 216 scale\r\n"; // before the comment, so a fault skips it
    const struct {
        std::string line;
        std::vector<int> fields; // width, height, bits, mode, pad, block, encoding as stored
        bool keyword;
    } cases[] = {
        // The file ends before field 3's blank.
        {"%ImageData: 640 480", {640, 480, -1, -1, -1, -1, -1}, false},
        {"%ImageData: 640 480 8 1 0 640", {640, 480, 8, 1, 0, 640, -1}, false},
        // Seven fields but no blank before the keyword.
        {"%ImageData: 640 480 8 1 0 640 1", {640, 480, 8, 1, 0, 640, 1}, false},
        // A field of 256 digits.
        {"%ImageData: 640 480 " + std::string(256, '8') + " 1 0 640 1 \"k\"\r\n",
         {640, 480, -1, -1, -1, -1, -1},
         false},
        // A keyword of 256 bytes.
        {"%ImageData: 640 480 8 1 0 640 1 \"" + std::string(254, 'k') + "\"\r\n", {640, 480, 8, 1, 0, 640, 1}, false},
        // One of 255 bytes fits.
        {"%ImageData: 640 480 8 1 0 640 1 \"" + std::string(253, 'k') + "\"\r\n", {640, 480, 8, 1, 0, 640, 1}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line.substr(0, 60));
        Analysis a;
        FillAsBefore(a.Page());
        const PageRecord& page = a.Bytes(kHead + scale + c.line);
        EXPECT_EQ(page.m_newlineKind, NewlineCrLf);
        EXPECT_EQ(page.m_creatorKind, CreatorPhotoshop);
        EXPECT_EQ((std::vector<int>{page.m_widthPixels, page.m_heightPixels, page.m_bitsPerChannel, page.m_imageMode,
                                    page.m_padChannels, page.m_blockSize, page.m_encoding}),
                  c.fields);
        if (c.keyword) {
            EXPECT_EQ(page.m_dataKeyword, std::string(253, 'k'));
            EXPECT_EQ(page.m_colorKind, ColorGrey);
            EXPECT_EQ(page.m_dpi, 160);
        } else {
            EXPECT_EQ(page.m_dataKeyword, "before");
            EXPECT_EQ(page.m_colorKind, -1);
            EXPECT_EQ(page.m_dpi, -1);
            EXPECT_EQ(page.m_widthInches, -1.0f);
            EXPECT_EQ(page.m_heightInches, -1.0f);
        }
    }
}

TEST(AnalysePage, FieldsAreFoundAfterBlanksOnLaterLinesToo)
{
    // Only 0x20 separates fields; the line end is an ordinary byte on the way to the next blank.
    Analysis a;
    const PageRecord& page = a.Bytes(kHead + "%ImageData: 640\r\n 480\t9 8 1 0 640 1 \"k1\"\r\n");
    EXPECT_EQ(page.m_widthPixels, 640);
    EXPECT_EQ(page.m_heightPixels, 480);
    EXPECT_EQ(page.m_bitsPerChannel, 8); // "480\t9" is one field, the 9 is skipped with it
    EXPECT_EQ(page.m_imageMode, 1);
    EXPECT_EQ(page.m_encoding, 1);
    EXPECT_EQ(page.m_dataKeyword, "k1");
}

TEST(AnalysePage, ScaleRuleWorksInSinglePrecisionAndTruncates)
{
    Analysis a;
    EpsRecipe recipe;
    recipe.width = 2480;
    recipe.height = 2; // the height plays no part in the resolution
    recipe.scaleNumbers = "595.276 841.89";
    const PageRecord& page = a.Eps(recipe);
    EXPECT_EQ(page.m_widthInches, 8.26772213f);
    EXPECT_EQ(page.m_heightInches, 11.6929169f);
    EXPECT_EQ(page.m_dpi, 299); // 299.96, not rounded
}

TEST(AnalysePage, ScaleLineCases)
{
    const struct {
        std::string bytes;
        float width, height;
        int dpi;
    } cases[] = {
        // The scale line is the file's first line: going back stops at its first byte.
        {"288 216 scale %!PS-Adobe-3.0 EPSF-3.0\r\n%ImageData: 640 480 8 1 0 640 1 \"k\"\r\n", 4.0f, 3.0f, 160},
        // Lines that end with a lone CR.
        {"%!PS EPSF\r%ImageData: 640 480 8 1 0 640 1 \"k\"\r144 72.0 scale\r", 2.0f, 1.0f, 320},
        // " scale" elsewhere in its line; the line's first two numbers count.
        {"%!PS EPSF\n%ImageData: 640 480 8 1 0 640 1 \"k\"\n288 216 0 0 1 scale\n", 4.0f, 3.0f, 160},
        // No %ImageData:, so the width is -1 pixels: 0 dpi over 4 inches.
        {"%!PS EPSF\n288 216 scale\n", 4.0f, 3.0f, 0},
        // A width of 0 points leaves the resolution undetermined instead of infinite.
        {"%!PS EPSF\n%ImageData: 640 480 8 1 0 640 1 \"k\"\n0 216 scale\n", 0.0f, 3.0f, -1},
        // No " scale" at all.
        {"%!PS EPSF\n%ImageData: 640 480 8 1 0 640 1 \"k\"\n/scale 1 def\n", -1.0f, -1.0f, -1},
        // A width of 0.00001 points would give more than 2^31 dpi.
        {"%!PS EPSF\n%ImageData: 640 480 8 1 0 640 1 \"k\"\n.00001 216 scale\n", 0.00001f * 0.013888889f, 3.0f, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        Analysis a;
        const PageRecord& page = a.Bytes(c.bytes);
        EXPECT_EQ(page.m_creator, "不明");
        EXPECT_EQ(page.m_widthInches, c.width);
        EXPECT_EQ(page.m_heightInches, c.height);
        EXPECT_EQ(page.m_dpi, c.dpi);
    }
}

TEST(AnalysePage, FanfareTakesItsResolutionFromXdpi)
{
    EpsRecipe recipe;
    recipe.width = 800;
    recipe.height = 600;
    recipe.creator = "Fanfare Pro 3.1";
    recipe.fanfareXdpi = 100;
    recipe.dpi = 300; // a scale line that the Fanfare rule ignores
    Analysis a;
    const PageRecord& page = a.Eps(recipe);
    EXPECT_EQ(page.m_creatorKind, CreatorFanfare);
    EXPECT_EQ(page.m_dpi, 100);
    EXPECT_EQ(page.m_widthInches, 8.0f);
    EXPECT_EQ(page.m_heightInches, 6.0f);
}

TEST(AnalysePage, FanfareCases)
{
    const std::string head = "%!PS EPSF\n%%Creator: Fanfare\n%ImageData: 3200 2400 8 1 0 3200 1 \"k\"\n";
    const struct {
        std::string tail;
        int dpi;
        float width, height;
    } cases[] = {
        {"/xdpi 0 def\n", 0, -1.0f, -1.0f}, // no division by zero
        {"/ydpi 400 def\n288 216 scale\n", -1, -1.0f, -1.0f},
        {"/xdpi\n", -1, -1.0f, -1.0f}, // no blank after it before the file ends
        {"/xdpi 400 def\n", 400, 8.0f, 6.0f},
        {"/xdpi 300 def\n", 300, 3200.0f / 300.0f, 8.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tail);
        Analysis a;
        const PageRecord& page = a.Bytes(head + c.tail);
        EXPECT_EQ(page.m_colorKind, ColorGrey);
        EXPECT_EQ(page.m_dpi, c.dpi);
        EXPECT_EQ(page.m_widthInches, c.width);
        EXPECT_EQ(page.m_heightInches, c.height);
    }
}

TEST(AnalysePage, FileWithoutTheMarkerIsResetAndKeepsTheOldTexts)
{
    Analysis a;
    const std::string path = a.dir.File("page.eps");
    WriteFile(path, BuildEps({}).bytes);
    a.Path(path);
    EXPECT_EQ(a.Page().m_creator, "Adobe Photoshop Version 7.0");
    a.Page().m_processable = 1;

    // The file is replaced by one without "EPSF" and analysed again.
    std::string replaced = BuildEps(Recipe([](EpsRecipe& s) {
                               s.keyword = "other";
                               s.creator = "Other";
                           })).bytes;
    replaced.replace(replaced.find("EPSF"), 4, "EPSX");
    WriteFile(path, replaced);
    const PageRecord& page = a.Path(path);
    EXPECT_EQ(page.m_creator, "Adobe Photoshop Version 7.0");
    EXPECT_EQ(page.m_dataKeyword, "beginimage");
    EXPECT_EQ(page.m_widthPixels, -1);
    EXPECT_EQ(page.m_newlineKind, -1);
    EXPECT_EQ(page.m_processable, 0);
}

TEST(AnalysePage, NoImageDataKeepsTheOldKeyword)
{
    Analysis a;
    FillAsBefore(a.Page());
    const PageRecord& page = a.Eps(Recipe([](EpsRecipe& s) {
        s.dpi = 72;
        s.withImageData = false;
    }));
    EXPECT_EQ(page.m_dataKeyword, "before");
    EXPECT_EQ(page.m_widthPixels, -1);
    EXPECT_EQ(page.m_colorKind, -1);
    EXPECT_EQ(page.m_creator, "Adobe Photoshop Version 7.0");
    EXPECT_EQ(page.m_widthInches, 64.0f * 0.013888889f); // 64 pixels at 72 dpi, less than an inch
    EXPECT_EQ(page.m_dpi, -1);                           // -1 pixels over 0.89 inches truncates to -1
}

TEST(AnalysePage, UnreadableFilesAreResetWithoutAMessageAndSayWhy)
{
    const ShortTurnWait wait;
    Analysis a;
    const std::string locked = a.dir.File("locked.eps");
    WriteFile(locked, BuildEps({}).bytes);
    const std::string empty = a.dir.File("empty.eps");
    WriteFile(empty, "");
    const std::string folder = a.dir.File("folder.eps");
    std::filesystem::create_directory(folder);
    const std::string fifo = a.dir.File("fifo.eps");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

    ExclusiveFile holder; // another program has the file open
    ASSERT_TRUE(holder.Open(locked, false));

    const std::pair<std::string, int> cases[] = {
        {a.dir.File("missing.eps"), ENOENT}, {locked, EWOULDBLOCK}, {empty, 0}, {folder, EISDIR}, {fifo, EINVAL}};
    for (const auto& [path, error] : cases) {
        SCOPED_TRACE(path);
        FillAsBefore(a.Page());
        ExpectReset(a.Path(path), error);
    }
    EXPECT_TRUE(a.host.messages.empty());
    holder.Close();
    EXPECT_EQ(a.Path(locked).m_widthPixels, 64); // readable again once released
    EXPECT_EQ(a.Page().m_readError, 0);
}

TEST(AnalysePage, AFileAnotherReaderHoldsForAMomentIsWaitedFor)
{
    Analysis a;
    const std::string path = a.dir.File("held.eps");
    WriteFile(path, BuildEps({}).bytes);
    auto holder = std::make_unique<ExclusiveFile>();
    ASSERT_TRUE(holder->Open(path, false));
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        holder->Close();
    });
    const PageRecord& page = a.Path(path);
    release.join();
    EXPECT_EQ(page.m_readError, 0);
    EXPECT_EQ(page.m_widthPixels, 64);
}

TEST(AnalysePage, FileWithoutReadPermissionIsReset)
{
    Analysis a;
    const std::string bytes = BuildEps({}).bytes;
    const std::string readable = a.dir.File("readable.eps");
    const std::string denied = a.dir.File("denied.eps");
    WriteFile(readable, bytes);
    WriteFile(denied, bytes);
    // Root reads every file, so the analysis runs as an unprivileged user who reaches the folder
    // and reads the one file, but not the other.
    std::filesystem::permissions(a.dir.Path(), std::filesystem::perms(0755));
    std::filesystem::permissions(readable, std::filesystem::perms(0644));
    ASSERT_EQ(::chmod(denied.c_str(), 0200), 0);
    EXPECT_EQ(InChild([&] {
                  if (auto failed = DropPrivileges(); !failed.empty())
                      return failed;
                  if (a.Path(readable).m_widthPixels != 64)
                      return std::string("the readable file was not analysed");
                  FillAsBefore(a.Page());
                  ExpectReset(a.Path(denied), EACCES);
                  return ::testing::Test::HasFailure() ? std::string("the record was not reset") : std::string();
              }),
              "");
}

TEST(AnalysePage, ReleasesTheFileAndLeavesItUnchanged)
{
    Analysis a;
    const std::string bytes = BuildEps({}).bytes;
    a.Bytes(bytes);
    const std::string& path = a.Page().m_sourcePath;
    ExclusiveFile after;
    EXPECT_TRUE(after.Open(path, false)); // nothing holds it any more
    after.Close();
    EXPECT_EQ(ReadFile(path), bytes);
}

// Bytes of the file's pages that sit in the page cache.
std::size_t ResidentBytes(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    ::fstat(fd, &st);
    const auto size = static_cast<std::size_t>(st.st_size);
    void* map = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
    const auto pageSize = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    std::vector<unsigned char> resident((size + pageSize - 1) / pageSize);
    ::mincore(map, size, resident.data());
    std::size_t count = 0;
    for (unsigned char r : resident)
        count += r & 1;
    ::munmap(map, size);
    ::close(fd);
    return count * pageSize;
}

TEST(AnalysePage, ReadsOnlyTheHeaderWhenItHoldsEverything)
{
    // A page with a large image: the header from the builder, then 128 MiB of image bytes
    // (a hole, so nothing is written). Whatever the analysis reads comes into the page cache.
    Analysis a;
    const std::string path = a.dir.File("large.eps");
    const std::string header = BuildEps(Recipe([](EpsRecipe& s) {
                                   s.width = 2480;
                                   s.height = 1;
                               })).bytes;
    WriteFile(path, header);
    const std::size_t size = std::size_t{128} << 20;
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0);
    ::fsync(fd);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
    if (ResidentBytes(path) > size / 16)
        GTEST_SKIP() << "the page cache of this file system cannot be emptied";

    const PageRecord& page = a.Path(path);
    EXPECT_EQ(page.m_dpi, 299);
    EXPECT_EQ(page.m_dataKeyword, "beginimage");
    // Read-ahead brings in some megabytes around the header; a scan would bring in all.
    EXPECT_LT(ResidentBytes(path), size / 2);
}

TEST(AnalysePage, EveryFieldIsReadTheSameWhereverTheFilesBlocksEnd)
{
    // The file is read in blocks (4 KiB first, then larger): a comment of growing length moves
    // the image data fields, the keyword and the scale line across the first blocks' ends.
    Analysis a;
    const EpsRecipe plain = Grey640x480();
    const PageRecord expected = a.Eps(plain);
    ASSERT_EQ(expected.m_dpi, 160);
    std::vector<std::size_t> lengths;
    for (std::size_t n = 3700; n <= 4100; ++n)
        lengths.push_back(n);
    for (std::size_t n = 20200; n <= 20500; n += 3)
        lengths.push_back(n);
    for (std::size_t n : lengths) {
        EpsRecipe recipe = plain;
        recipe.extraHeader = "%" + std::string(n, 'c') + "\r\n";
        const PageRecord& page = a.Eps(recipe);
        SCOPED_TRACE("comment of " + std::to_string(n) + " bytes");
        EXPECT_EQ(page.m_widthPixels, expected.m_widthPixels);
        EXPECT_EQ(page.m_heightPixels, expected.m_heightPixels);
        EXPECT_EQ(page.m_bitsPerChannel, expected.m_bitsPerChannel);
        EXPECT_EQ(page.m_imageMode, expected.m_imageMode);
        EXPECT_EQ(page.m_padChannels, expected.m_padChannels);
        EXPECT_EQ(page.m_blockSize, expected.m_blockSize);
        EXPECT_EQ(page.m_encoding, expected.m_encoding);
        EXPECT_EQ(page.m_dataKeyword, expected.m_dataKeyword);
        EXPECT_EQ(page.m_widthInches, expected.m_widthInches);
        EXPECT_EQ(page.m_heightInches, expected.m_heightInches);
        EXPECT_EQ(page.m_dpi, expected.m_dpi);
        EXPECT_EQ(page.m_creator, expected.m_creator);
        EXPECT_EQ(page.m_newlineKind, expected.m_newlineKind);
        if (::testing::Test::HasFailure())
            break;
    }
}

TEST(AnalysePage, RealPhotoshopFiles)
{
    const struct {
        const char* file;
        int newline;
        const char* creator;
        int creatorKind;
        std::vector<int> fields; // width, height, bits, mode, pad, block, encoding
        int colour;
        float width, height;
        int dpi;
    } cases[] = {
        // DOS EPS with a TIFF preview in front; CR LF lines.
        {"pillow_binary_preview_map.eps",
         NewlineCrLf,
         "Adobe Photoshop Version 12.0x20100407 [20100407.r.1103 2010/04/07:14:00:00 cutoff; r branch]",
         CreatorPhotoshop,
         {399, 480, 8, 3, 1, 399, 1},
         ColorRgb,
         399 * 0.013888889f,
         480 * 0.013888889f,
         72},
        // CR lines; "11.1 14.1 scale".
        {"exiv2_photoshop-cs5-binary.eps",
         NewlineCr,
         "Adobe Photoshop Version 12.0.2x20101122 [20101122.r.1204 2010/11/22:02:00:00 cutoff; r branch]",
         CreatorPhotoshop,
         {37, 47, 8, 3, 1, 37, 1},
         ColorRgb,
         0.154166669f,
         0.19583334f,
         240},
        // Grey but JPEG-coded; DOS EPS.
        {"mde_8x4x8bit-Grayscale.eps",
         NewlineCrLf,
         "Adobe Photoshop Version 2017.1.1 20170425.r.252 2017/04/25:23:00:00 CL 1113967",
         CreatorPhotoshop,
         {8, 4, 8, 1, 0, 1, 3},
         ColorGrey,
         0.0266666654f,
         0.0133333327f,
         300},
        // No %%Creator: line at all: the scale rule still applies.
        {"exiv2_photoshop-e9-win.eps",
         NewlineCrLf,
         "不明",
         -1,
         {1890, 1417, 8, 3, 0, 1, 3},
         ColorRgb,
         6.30000019f,
         4.72333336f,
         300},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = RealEps(c.file);
        ASSERT_TRUE(std::filesystem::is_regular_file(path)) << path;
        const std::string before = ReadFile(path);
        Analysis a;
        const PageRecord& page = a.Path(path);
        EXPECT_EQ(page.m_newlineKind, c.newline);
        EXPECT_EQ(page.m_creator, c.creator);
        EXPECT_EQ(page.m_creatorKind, c.creatorKind);
        EXPECT_EQ((std::vector<int>{page.m_widthPixels, page.m_heightPixels, page.m_bitsPerChannel, page.m_imageMode,
                                    page.m_padChannels, page.m_blockSize, page.m_encoding}),
                  c.fields);
        EXPECT_EQ(page.m_dataKeyword, "beginimage");
        EXPECT_EQ(page.m_colorKind, c.colour);
        EXPECT_EQ(page.m_widthInches, c.width);
        EXPECT_EQ(page.m_heightInches, c.height);
        EXPECT_EQ(page.m_dpi, c.dpi);
        EXPECT_EQ(ReadFile(path), before);
    }
}

} // namespace
