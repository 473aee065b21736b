// SPDX-License-Identifier: MIT
// A run that no page list has refreshed: the plan is made ready for it first.
#include "framework/ScriptedHost.h"
#include "numbering/Run.h"
#include "numbering/RunMessages.h"
#include "plan/CFoliotagDoc.h"
#include "support/EpsBuilder.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

TEST(PrepareRun, EachPageIsNumberedOrRefusedAsTheListWouldTakeIt)
{
    TempDir dir;
    ScriptedHost host;
    CFoliotagDoc doc{host};
    doc.SetUpPages(4);
    doc.m_outputFolder = dir.File("out");
    std::filesystem::create_directory(doc.m_outputFolder);
    EpsRecipe cmyk;
    cmyk.mode = 4;
    WriteFile(dir.File("grey.eps"), BuildEps(EpsRecipe{}).bytes);
    WriteFile(dir.File("cmyk.eps"), BuildEps(cmyk).bytes);
    doc.AssignPaths(0, {dir.File("cmyk.eps"), dir.File("grey.eps")});
    // A flag left over from before the page's file changed says nothing about the page now.
    doc.m_pages[0]->m_processable = 1;

    PrepareRun(doc);

    const PageOutcome cmykPage = NumberPage(doc, 0);
    EXPECT_EQ(cmykPage.result, PageResult::CopiedUnnumbered);
    EXPECT_EQ(cmykPage.messages,
              std::vector<std::string>{run_messages::NotProcessable(dir.File("cmyk.eps"), OutputPath(doc, 0))});
    const PageOutcome greyPage = NumberPage(doc, 1);
    EXPECT_EQ(greyPage.result, PageResult::Numbered);
    EXPECT_EQ(greyPage.messages, std::vector<std::string>{});
}
