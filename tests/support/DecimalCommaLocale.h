// SPDX-License-Identifier: MIT
#pragma once

#include "support/RunProgram.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <string>

// The process's numbers in a decimal-comma locale (de_DE) while the object lives, as the
// desktop program's are when the environment asks for one. The locale is compiled from the
// system's locale sources into a private folder, so the test does not depend on which locales
// the machine happens to have generated.
class DecimalCommaLocale {
public:
    DecimalCommaLocale()
    {
        const ProgramOutcome made =
            RunProgram("/usr/bin/localedef", {"-i", "de_DE", "-f", "UTF-8", m_dir.File("de_DE.UTF-8")}, m_dir.Path());
        EXPECT_EQ(made.status, 0) << made.err << "(the locale sources come with the Debian package locales)";
        const char* path = std::getenv("LOCPATH");
        m_hadPath = path != nullptr;
        m_previousPath = path ? path : "";
        ::setenv("LOCPATH", m_dir.Path().c_str(), 1);
        m_previous = std::setlocale(LC_NUMERIC, nullptr);
        m_switched = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr &&
                     std::string(std::localeconv()->decimal_point) == ",";
        EXPECT_TRUE(m_switched) << "the de_DE locale did not take effect";
    }
    ~DecimalCommaLocale()
    {
        std::setlocale(LC_NUMERIC, m_previous.c_str());
        if (m_hadPath)
            ::setenv("LOCPATH", m_previousPath.c_str(), 1);
        else
            ::unsetenv("LOCPATH");
    }
    DecimalCommaLocale(const DecimalCommaLocale&) = delete;
    DecimalCommaLocale& operator=(const DecimalCommaLocale&) = delete;

    bool Switched() const { return m_switched; }

private:
    TempDir m_dir;
    std::string m_previous;
    std::string m_previousPath;
    bool m_hadPath = false;
    bool m_switched = false;
};
