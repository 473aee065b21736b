// SPDX-License-Identifier: MIT
// A proof stopped from another thread: the renders in work end, no later page is drawn, and
// what was at the proof's name is kept.
#include "framework/CException.h"
#include "framework/ScriptedHost.h"
#include "numbering/Forecast.h"
#include "plan/CFoliotagDoc.h"
#include "proof/Ghostscript.h"
#include "proof/ProofSheet.h"
#include "support/EpsBuilder.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <stop_token>
#include <thread>

namespace {

namespace fs = std::filesystem;

TEST(ProofStop, AStopEndsTheProofAsCancelledAndKeepsWhatWasThere)
{
    TempDir dir;
    constexpr int kPages = 8;
    ScriptedHost host;
    CFoliotagDoc doc(host);
    doc.SetUpPages(kPages);
    // Page 2 never ends in Ghostscript; the others are numbered.
    for (int row = 0; row < kPages; ++row) {
        const std::string path = dir.File("p" + std::to_string(row + 1) + ".eps");
        WriteFile(path, row == 1 ? "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 100 140\n{ 1 pop } loop\nshowpage\n"
                                 : BuildEps({}).bytes);
        doc.AssignPaths(row, {path});
    }
    RefreshRows(doc);
    const std::string pdf = dir.File("proof.pdf");
    WriteFile(pdf, "the proof before");

    for (const unsigned jobs : {1u, 4u}) {
        SCOPED_TRACE(jobs);
        std::stop_source stop;
        ProofOptions options;
        options.jobs = jobs;
        options.ghostscript = Ghostscript::Find().Program();
        ASSERT_FALSE(options.ghostscript.empty()) << "Ghostscript is needed: scripts/install-deps";
        options.renderBudgetSeconds = 3600;
        options.stop = stop.get_token();
        // Asked once the page before the endless one is on its sheet.
        std::atomic<int> drawn = 0;
        try {
            WriteProof(doc, pdf, options, [&](int row, int, const PageThumb&) {
                drawn = row + 1;
                if (row == 0)
                    stop.request_stop();
            });
            ADD_FAILURE() << "the proof was written";
        } catch (const CException& error) {
            EXPECT_EQ(error.Kind(), ErrorKind::Cancelled);
            EXPECT_EQ(error.File(), pdf);
            EXPECT_NE(std::string(error.what()).find("stopped"), std::string::npos) << error.what();
        }
        EXPECT_EQ(drawn.load(), 1);
        EXPECT_EQ(ReadFile(pdf), "the proof before");
        for (const auto& entry : fs::directory_iterator(dir.Path()))
            EXPECT_FALSE(entry.path().filename().string().starts_with(".foliotag-proof-")) << entry.path();
    }
}

} // namespace
