// SPDX-License-Identifier: MIT
#include "plan/RowRule.h"
#include "framework/ScriptedHost.h"
#include "numbering/Forecast.h"
#include "plan/CFoliotagDoc.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

namespace {

// The page the tests below start from: it passes every check, so a rejection comes from the one or
// two fields a case changes. A new check in the row rule needs a passing value here, or cases that
// have nothing to do with it fail.
PageRecord GreyBinaryPage()
{
    PageRecord page;
    page.m_sourcePath = "/p.eps";
    page.m_comment = "表1";
    page.m_creator = "Adobe Photoshop";
    page.m_widthInches = 8.5f;
    page.m_heightInches = 11.0f;
    page.m_colorKind = ColorGrey;
    page.m_dpi = 300;
    page.m_widthPixels = 600;
    page.m_heightPixels = 800;
    page.m_encoding = EncodingBinary;
    page.m_newlineKind = NewlineCrLf;
    page.m_padChannels = 0;
    // With no pad channels the block size does not matter: the case with block size 7 and no pad
    // is accepted too.
    page.m_blockSize = 1; // as Photoshop writes a plain grey page
    page.m_bitsPerChannel = 8;
    page.m_dataKeyword = "beginimage";
    return page;
}

TEST(RowRule, ProcessablePageShowsEveryCell)
{
    // Rows count from zero and the page number cell from one, so row 4 shows "5".
    const PageRow row = DescribeRow(4, GreyBinaryPage());
    EXPECT_EQ(row.icon, RowIconReady);
    EXPECT_TRUE(row.processable);
    // The whole array is compared, so a column added, moved or formatted differently shows here.
    // The first cell stays empty, and inches have two decimals: 8.5 by 11 gives "8.50 * 11.00".
    const std::array<std::string, kColumnCount> expected{
        "", "5", "表1", "/p.eps", "8.50 * 11.00", "グレイ", "300", "600 * 800", "バイナリ", "Adobe Photoshop", "CR+LF"};
    EXPECT_EQ(row.cells, expected);
}

TEST(RowRule, EachUndeterminedOrUnusableAttributeRejects)
{
    struct Case {
        const char* name;
        void (*change)(PageRecord&);
        // The index into both the row's cells and Columns(), which must keep the same order.
        int column;
        const char* text;
        bool rejected;
    };
    // A strange cell does not always reject: an unknown height in inches or an unknown creator is
    // shown and still accepted, while an unknown line end is refused. With one pad channel, block
    // size 1 or the pixel width of 600 is accepted and 7 is not.
    const Case cases[] = {
        {"width 0 inches", [](PageRecord& p) { p.m_widthInches = 0.0f; }, 4, "不明", true},
        {"height unknown", [](PageRecord& p) { p.m_heightInches = -1.0f; }, 4, "8.50 * -1.00", false},
        {"bitmap", [](PageRecord& p) { p.m_colorKind = ColorBitmap; }, 5, "白黒2値", true},
        {"rgb", [](PageRecord& p) { p.m_colorKind = ColorRgb; }, 5, "RGB", true},
        {"cmyk", [](PageRecord& p) { p.m_colorKind = ColorCmyk; }, 5, "CMYK", true},
        {"colour unknown", [](PageRecord& p) { p.m_colorKind = -1; }, 5, "不明", true},
        {"dpi 0", [](PageRecord& p) { p.m_dpi = 0; }, 6, "不明", true},
        {"no pixel width", [](PageRecord& p) { p.m_widthPixels = -1; }, 7, "不明", true},
        {"pixel height unknown", [](PageRecord& p) { p.m_heightPixels = -1; }, 7, "600 * -1", true},
        {"ascii", [](PageRecord& p) { p.m_encoding = EncodingAscii; }, 8, "ASCII", true},
        {"jpeg low", [](PageRecord& p) { p.m_encoding = 3; }, 8, "JPEG(低画質)", true},
        {"jpeg standard", [](PageRecord& p) { p.m_encoding = 4; }, 8, "JPEG(標準)", true},
        {"jpeg high", [](PageRecord& p) { p.m_encoding = 5; }, 8, "JPEG(高画質)", true},
        {"jpeg maximum", [](PageRecord& p) { p.m_encoding = 6; }, 8, "JPEG(最高画質)", true},
        {"ascii85", [](PageRecord& p) { p.m_encoding = 7; }, 8, "ASCII85", true},
        {"encoding 0", [](PageRecord& p) { p.m_encoding = 0; }, 8, "不明", true},
        {"encoding unknown", [](PageRecord& p) { p.m_encoding = -1; }, 8, "不明", true},
        {"cr", [](PageRecord& p) { p.m_newlineKind = NewlineCr; }, 10, "CR", false},
        {"lf", [](PageRecord& p) { p.m_newlineKind = NewlineLf; }, 10, "LF", false},
        {"line end unknown", [](PageRecord& p) { p.m_newlineKind = -1; }, 10, "不明", true},
        {"creator unknown", [](PageRecord& p) { p.m_creator = "不明"; }, 9, "不明", false},
        // The layout of the grey samples, as the stamp finds them.
        {"pad bytes after each pixel", [](PageRecord& p) { p.m_padChannels = 1; }, 7, "600 * 800", false},
        {"pad rows", [](PageRecord& p) { p.m_padChannels = 1, p.m_blockSize = 600; }, 7, "600 * 800", false},
        {"no pad, block size 7", [](PageRecord& p) { p.m_blockSize = 7; }, 7, "600 * 800", false},
        {"pad with block size 7", [](PageRecord& p) { p.m_padChannels = 1, p.m_blockSize = 7; }, 7, "600 * 800", true},
        {"block size unknown", [](PageRecord& p) { p.m_padChannels = 2, p.m_blockSize = -1; }, 7, "600 * 800", true},
        {"negative pad count", [](PageRecord& p) { p.m_padChannels = -1; }, 7, "600 * 800", true},
        {"no pixel down", [](PageRecord& p) { p.m_heightPixels = 0; }, 7, "600 * 0", true},
    };
    for (const Case& c : cases) {
        // A fresh page for each case, so no change carries over into the next one.
        PageRecord page = GreyBinaryPage();
        c.change(page);
        const PageRow row = DescribeRow(0, page);
        EXPECT_EQ(row.cells[static_cast<std::size_t>(c.column)], c.text) << c.name;
        // The icon and the flag are set side by side and must agree, or the list would show a page
        // as ready that the run only copies.
        EXPECT_EQ(row.icon, c.rejected ? RowIconRejected : RowIconReady) << c.name;
        EXPECT_EQ(row.processable, !c.rejected) << c.name;
        // The reason given for a page that cannot be numbered: the cell that rejects it, or the
        // layout, which no cell shows.
        const std::vector<std::string> reasons = RejectionReasons(row);
        const std::string cell = std::string(Columns()[static_cast<std::size_t>(c.column)].header) + ": " + c.text;
        // Built from the changed page: one pad channel with block size 7 gives ブロックサイズ＝7,
        // 予備チャンネル数＝1 and 幅＝600.
        const std::string layout = "画像データの並び: ブロックサイズ＝" + std::to_string(page.m_blockSize) +
                                   " 予備チャンネル数＝" + std::to_string(page.m_padChannels) + " 幅＝" +
                                   std::to_string(page.m_widthPixels);
        // One reason per cause: an encoding whose data changes length says why after its cell.
        if (c.rejected) {
            // An assertion that ends the test, because the next check reads reasons[0], which an
            // empty list does not have.
            ASSERT_EQ(reasons.size(), 1u) << c.name;
            // rfind from position 0 is a prefix test, which lets ASCII85 and JPEG add their
            // explanation after the cell. In column 7 only 不明 is blamed on the cell: "600 * -1"
            // has a known width, so the layout reason is expected there.
            EXPECT_EQ(reasons[0].rfind(c.column == 7 && std::string(c.text) != "不明" ? layout : cell, 0), 0u)
                << c.name << ": " << reasons[0];
        } else
            EXPECT_TRUE(reasons.empty()) << c.name;
    }
}

// The encodings that change the data's length are refused under the grey choice of formats, and
// the modes no colour kind stands for under either, each with one reason that says what they are.
TEST(RowRule, ChangingEncodingsAndOtherModesSayWhatTheyAreOnce)
{
    struct Case {
        const char* name;
        void (*change)(PageRecord&);
        const char* reason;
    };
    // The mode case also sets the colour kind to -1, and the number 2 it leaves in m_imageMode is
    // what the reason quotes.
    const Case cases[] = {
        {"ascii85", [](PageRecord& p) { p.m_encoding = 7; },
         "エンコード: ASCII85（zの組で長さが変わるため、その場で書き換えられません）"},
        {"jpeg", [](PageRecord& p) { p.m_encoding = 4; },
         "エンコード: JPEG(標準)（圧縮された画像はその場で書き換えられません）"},
        {"mode 2", [](PageRecord& p) { p.m_imageMode = 2, p.m_colorKind = -1; },
         "色: 不明（%ImageData:のモード＝2。ダブルトーン・マルチチャンネル・Labのページは処理できません）"},
    };
    for (const Case& c : cases)
        for (PageFormats formats : {PageFormats::Grey, PageFormats::All}) {
            PageRecord page = GreyBinaryPage();
            c.change(page);
            // Only the first two cases become acceptable under PageFormats::All. The mode case
            // keeps its binary encoding, so its reason is expected under both choices.
            const bool numbered = formats == PageFormats::All && LengthChangingEncoding(page.m_encoding);
            // The full text is compared here, where the test above checks only how the reason
            // begins.
            EXPECT_EQ(RejectionReasons(DescribeRow(0, page, formats)),
                      numbered ? std::vector<std::string>{} : std::vector<std::string>{c.reason})
                << c.name;
        }
}

TEST(RowRule, NothingDeterminedShowsUnknownAndRed)
{
    // A record with a path and nothing else, as for a file whose analysis found nothing.
    PageRecord page;
    page.m_sourcePath = "/gone.eps";
    const PageRow row = DescribeRow(0, page);
    EXPECT_EQ(row.icon, RowIconRejected);
    for (int column : {4, 5, 6, 7, 8, 10})
        EXPECT_EQ(row.cells[static_cast<std::size_t>(column)], "不明") << column;
    // The creator cell stays empty instead of 不明 and adds no reason, as no creator rejects a page.
    EXPECT_EQ(row.cells[9], "");
    // The reasons follow the order of the columns. The list is exact: the bit depth, the data
    // keyword and the layout add nothing to these six.
    EXPECT_EQ(RejectionReasons(row), (std::vector<std::string>{"サイズ(Inch): 不明", "色: 不明", "解像度(dpi): 不明",
                                                               "ピクセル: 不明", "エンコード: 不明", "改行: 不明"}));
}

TEST(RowRule, WhatNoColumnShowsRejectsWithItsReason)
{
    struct Case {
        const char* name;
        void (*change)(PageRecord&);
        std::vector<std::string> reasons;
    };
    // The first three cases leave the cells' own fields good, so the reason is the only place that
    // tells the user why the page is red.
    const Case cases[] = {
        {"16-bit grey",
         [](PageRecord& p) { p.m_bitsPerChannel = 16; },
         {"ビット数: 16（8ビットのグレイだけ処理できます）"}},
        {"4-bit grey",
         [](PageRecord& p) { p.m_bitsPerChannel = 4; },
         {"ビット数: 4（8ビットのグレイだけ処理できます）"}},
        {"no data keyword",
         [](PageRecord& p) { p.m_dataKeyword.clear(); },
         {"データのキーワード: なし（%ImageData:の行にありません）"}},
        // A file that was not read says nothing of its attributes: its columns are not blamed.
        {"held by another program",
         [](PageRecord& p) {
             // With its analysis reset the page would earn the column reasons of the test above,
             // but the read error must stand alone.
             p.ResetAnalysis();
             p.m_readError = EWOULDBLOCK;
         },
         {"ファイルを読めません: ほかのプログラムがこのファイルを使用中です。終わってからもう一度実行して下さい。"}},
        {"out of descriptors",
         [](PageRecord& p) {
             p.ResetAnalysis();
             p.m_readError = EMFILE;
         },
         {"ファイルを読めません: "
          "同時に開けるファイルの数が上限に達しています。ほかのプログラムを閉じるか上限を上げて下さい。"}},
        {"a read error midway",
         [](PageRecord& p) { p.m_readError = EIO; },
         {"ファイルを読めません: 読み書きの途中でエラーが起きました。ディスクか接続を確かめて下さい。"}},
    };
    for (const Case& c : cases) {
        PageRecord page = GreyBinaryPage();
        c.change(page);
        const PageRow row = DescribeRow(0, page);
        EXPECT_EQ(row.icon, RowIconRejected) << c.name;
        EXPECT_FALSE(row.processable) << c.name;
        EXPECT_EQ(RejectionReasons(row), c.reasons) << c.name;
    }
}

TEST(RowRule, RefreshSetsTheFlagOnlyForPagesWithAFile)
{
    ScriptedHost host;
    CFoliotagDoc doc(host);
    doc.SetUpPages(36);
    *doc.m_pages[2] = GreyBinaryPage();
    // This page starts with its flag set and nothing determined, so the 0 checked below can only
    // come from the refresh.
    doc.m_pages[3]->m_sourcePath = "/unreadable.eps";
    doc.m_pages[3]->m_processable = 1;
    doc.m_pages[4]->m_processable = 1; // cleared page: keeps its flag
    // The refresh judges the fields already in each record, which is why page 2 passes although
    // nothing put a file at /p.eps.
    const auto rows = RefreshRows(doc);
    ASSERT_EQ(rows.size(), 36u);
    EXPECT_EQ(rows[0].icon, RowIconEmpty);
    // A page without a file still shows its number and the name SetUpPages gave it, from 表1 for
    // the first to 表4 for the last of 36.
    EXPECT_EQ(rows[0].cells[2], "表1");
    EXPECT_EQ(rows[35].cells[1], "36");
    EXPECT_EQ(rows[35].cells[2], "表4");
    // No file means an empty cell; 不明 is kept for a page that has a file whose size is not known.
    EXPECT_EQ(rows[0].cells[4], "");
    EXPECT_EQ(doc.m_pages[2]->m_processable, 1);
    EXPECT_EQ(doc.m_pages[3]->m_processable, 0);
    EXPECT_EQ(doc.m_pages[4]->m_processable, 1);
}

TEST(RowRule, ColumnsHaveTheirHeadersWidthsAndAlignments)
{
    const auto& columns = Columns();
    // The headers are C strings, so STREQ compares their characters where EXPECT_EQ would compare
    // pointers.
    EXPECT_STREQ(columns[3].header, "元ファイル名");
    EXPECT_EQ(columns[3].width, 300);
    EXPECT_EQ(columns[5].alignment, 2);
    EXPECT_EQ(columns[1].alignment, 1);
    EXPECT_STREQ(columns[10].header, "改行");
}

} // namespace
