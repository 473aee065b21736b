// SPDX-License-Identifier: MIT
#include "ProgressLine.h"

#include <iostream>
#include <unistd.h>

// Asked once, here: with stderr sent to a file, Show and Clear write no escape codes.
ProgressLine::ProgressLine(std::size_t total) : m_total(total), m_shown(::isatty(STDERR_FILENO) == 1) {}

void ProgressLine::Clear()
{
    if (m_shown && m_drawn) {
        // Returns to column one and erases to the line's end.
        std::cerr << "\r\033[K" << std::flush;
        m_drawn = false;
    }
}

void ProgressLine::Show(std::size_t done, const std::string& what)
{
    if (!m_shown)
        return;
    std::cerr << "\r\033[K[" << done << '/' << m_total << "] " << what << std::flush;
    m_drawn = true;
}
