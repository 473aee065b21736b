// SPDX-License-Identifier: MIT
#pragma once

#include "framework/ScriptedHost.h"
#include "numbering/Forecast.h"
#include "numbering/stamp/Stamp.h"
#include "plan/CFoliotagDoc.h"
#include "plan/RowRule.h"
#include "support/EpsBuilder.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

// A plan of generated pages whose outputs go to out under the prefix "P", each page analysed and
// refreshed as the list does before a run.
class RunPlanTest : public ::testing::Test {
protected:
    TempDir dir;
    std::string out = dir.File("out");
    ScriptedHost host;
    CFoliotagDoc doc{host};

    void SetUpPlan(std::uint32_t pages)
    {
        std::filesystem::create_directory(out);
        doc.SetUpPages(pages);
        doc.m_outputFolder = out;
        doc.m_filePrefix = "P";
        // The question before outputs already there are replaced has tests of its own.
        doc.m_replaceOutputsWithoutAsking = true;
    }

    // The names in the output folder, sorted.
    std::vector<std::string> OutputNames() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(out))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    // The recipe's page written to name (default sourceN.eps for page N) and set on page row.
    std::string Source(int row, const EpsRecipe& recipe, const std::string& name = {})
    {
        const std::string path = name.empty() ? dir.File("source" + std::to_string(row + 1) + ".eps") : name;
        WriteFile(path, BuildEps(recipe).bytes);
        Assign(row, path);
        return path;
    }

    void Assign(int row, const std::string& path)
    {
        doc.AssignPaths(row, {path});
        RefreshRows(doc);
    }

    // The output of page number (1-based) under the fixture's folder and prefix.
    std::string Output(int number) const
    {
        char name[24]; // room for any int, which the compiler cannot rule out
        std::snprintf(name, sizeof name, "/P%03d.eps", number);
        return out + name;
    }

    // The copy the stamp makes of the source in memory, for comparison.
    std::string Stamped(int row, const std::string& source) const
    {
        const std::string bytes = ReadFile(source);
        std::vector<unsigned char> buffer(bytes.begin(), bytes.end());
        EXPECT_TRUE(StampPage(RequestFor(doc, row, StampInMemory{buffer})).messages.empty());
        return std::string(buffer.begin(), buffer.end());
    }
};
