// SPDX-License-Identifier: MIT
// Runs one test class by name (each is its own ctest entry), or all of them.
#include "GuiTests.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

int main(int argc, char* argv[])
{
    // Settings (the recent-file list, the path mappings) of this run only: never the user's or the
    // system's, never another run's.
    QTemporaryDir settings;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(settings.path()));
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(settings.path() + QStringLiteral("/system")));
    const char* only = argc > 1 && argv[1][0] != '-' ? argv[1] : nullptr;
    const auto& classes = GuiTestClasses();
    if (only && std::none_of(classes.begin(), classes.end(),
                             [only](const auto& entry) { return std::strcmp(entry.first, only) == 0; })) {
        std::fprintf(stderr, "unknown test class '%s'; the classes are:", only);
        for (const auto& entry : classes)
            std::fprintf(stderr, " %s", entry.first);
        std::fprintf(stderr, "\n");
        return 2;
    }
    QApplication application(argc, argv);
    std::vector<char*> rest{argv[0]};
    for (int i = only ? 2 : 1; i < argc; ++i)
        rest.push_back(argv[i]);
    int failures = 0;
    for (const auto& [name, make] : classes) {
        if (only && std::strcmp(only, name) != 0)
            continue;
        std::unique_ptr<QObject> test(make());
        failures += QTest::qExec(test.get(), static_cast<int>(rest.size()), rest.data());
    }
    return failures == 0 ? 0 : 1;
}
