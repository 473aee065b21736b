// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// A plan file written field by field, independently of the document's own writer: the original
// layout, then optionally the options block.
struct OptionsBlock {
    std::uint32_t version = 1;
    std::int32_t offset = 0;
    std::int32_t align = 0;
    std::uint8_t flags = 0;
    std::vector<std::uint32_t> unnumbered;
    std::string later; // fields a later version adds, passed by by this one
};

struct PlanRecipe {
    std::string folder = "c:";
    std::string prefix = "P";
    float y = 87, lx = 15, cx = 50, rx = 85, border = 9;
    std::int32_t mode = 0, pointSize = 140;
    std::int32_t lfHeight = -19, lfWeight = 400;
    std::string faceName = "\x82\x6C\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4E"; // ＭＳ ゴシック in CP932
    std::vector<std::pair<std::string, std::string>> pages;                        // CP932 source path and comment
    std::optional<OptionsBlock> options;
};

// The four cover labels of a new plan of count pages ("表1" ... "表4" on the first two and last two).
PlanRecipe NewPlanRecipe(int count);

std::string BuildPlan(const PlanRecipe& recipe);

// What a reader of the original layout takes from a plan file: it stops after the last comment.
struct OriginalPlan {
    std::string folder, prefix, settings, faceName; // settings: the 56 bytes of fields 4 to 23
    std::vector<std::pair<std::string, std::string>> pages;
    std::size_t end = 0; // the offset after the last comment
    bool operator==(const OriginalPlan&) const = default;
};
OriginalPlan ReadOriginalPlan(const std::string& bytes);
