// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <string>

// One line on a terminal (stderr), rewritten after every page and erased at the end; nothing
// when stderr is not a terminal.
class ProgressLine {
public:
    explicit ProgressLine(std::size_t total);
    ~ProgressLine() { Clear(); }
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    void Clear();
    void Show(std::size_t done, const std::string& what);

private:
    std::size_t m_total;
    bool m_shown;
    bool m_drawn = false;
};
