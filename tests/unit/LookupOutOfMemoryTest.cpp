// SPDX-License-Identifier: MIT
// A path looked up name by name in its folders runs out of memory at any of its allocations:
// the failure reaches the caller and no folder is left open.
#include "FailingAllocation.h"

#include "framework/PathMapping.h"
#include "framework/PrivateFile.h"
#include "framework/TwinPath.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <new>
#include <string>
#include <vector>

#if FAILING_ALLOCATION

namespace {

TEST(LookupOutOfMemory, EveryAllocationThatFailsLeavesNoFolderOpen)
{
    TempDir dir;
    std::filesystem::create_directories(dir.File("jobs"));
    // Names too long to be kept without an allocation of their own.
    for (int i = 0; i < 24; ++i)
        WriteFile(dir.File("jobs/a-page-of-the-long-named-kind-" + std::to_string(i) + ".eps"), "x");
    WriteFile(dir.File("jobs/巻〜1.eps"), "x");
    WriteFile(dir.File("jobs/巻～1.eps"), "x");
    WriteFile(dir.File("jobs/Upper-Case-Name-Of-Some-Length.eps"), "x");
    const std::vector<PathMapping> mappings{{"C:\\jobs", dir.File("jobs"), ""}};
    for (const std::string& stored : {
             std::string("C:\\jobs\\missing-and-named-at-some-length.eps"), // across twins, then without case
             std::string("C:\\jobs\\upper-case-name-of-some-length.EPS"),   // without case
             dir.File("jobs/巻〜1.eps"),                                    // twin siblings
             dir.File("jobs/巻〜2.eps"),                                    // across twins, missing
         }) {
        const std::size_t before = OpenDescriptors();
        std::size_t failures = 0;
        bool finished = false;
        for (std::size_t after = 0; !finished && after < 100000; ++after) {
            bool threw = false;
            {
                const FailingAllocation failing(after);
                try {
                    static_cast<void>(ResolveStoredPath(stored, mappings));
                } catch (const std::bad_alloc&) {
                    threw = true;
                }
                finished = !FailingAllocation::Failed();
            }
            ASSERT_EQ(threw, !finished) << stored << ": allocation " << after;
            failures += threw ? 1 : 0;
            ASSERT_EQ(OpenDescriptors(), before) << stored << ": allocation " << after << " failed";
        }
        EXPECT_TRUE(finished) << stored;
        // Most allocations are the names read in the folder's loops.
        EXPECT_GT(failures, 24u) << stored;
    }
}

// The clean-up of a folder's stale private files reads its names the same way.
TEST(LookupOutOfMemory, TheCleanUpOfStalePrivateFilesLeavesNoFolderOpen)
{
    TempDir dir;
    // Names as a private file's: the stem and a tail of twelve letters or digits.
    for (int i = 0; i < 24; ++i)
        WriteFile(dir.File(".stale-private-file-of-some-length-" + std::to_string(100000000000 + i)), "x");
    const std::size_t before = OpenDescriptors();
    std::size_t failures = 0;
    bool finished = false;
    for (std::size_t after = 0; !finished && after < 100000; ++after) {
        {
            const FailingAllocation failing(after);
            try {
                RemoveStalePrivateFiles(dir.Path(), ".stale-private-file-of-some-length-");
            } catch (const std::bad_alloc&) {
                ++failures;
            }
            finished = !FailingAllocation::Failed();
        }
        ASSERT_EQ(OpenDescriptors(), before) << "allocation " << after << " failed";
    }
    EXPECT_TRUE(finished);
    EXPECT_GT(failures, 0u);
}

} // namespace

#endif
