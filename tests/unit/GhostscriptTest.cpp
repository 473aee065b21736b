// SPDX-License-Identifier: MIT
#include "proof/Ghostscript.h"

#include "support/EpsBuilder.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <sys/stat.h>

namespace {

// A stand-in program that writes down its arguments and the GS_OPTIONS it was given.
std::string FakeProgram(const TempDir& dir, const std::string& body)
{
    const std::string path = dir.File("gs");
    WriteFile(path, "#!/bin/sh\n"
                    "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" +
                        dir.File("args") +
                        "'\n"
                        "printf '%s\\n' \"${GS_OPTIONS-unset}\" > '" +
                        dir.File("env") + "'\n" + body);
    ::chmod(path.c_str(), 0755);
    return path;
}

class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : m_name(name)
    {
        if (const char* old = std::getenv(name))
            m_old = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv()
    {
        if (m_old)
            ::setenv(m_name, m_old->c_str(), 1);
        else
            ::unsetenv(m_name);
    }

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

TEST(Ghostscript, RunsSafelyWithTheFileNamedAsAFile)
{
    TempDir dir;
    const Ghostscript gs(FakeProgram(dir, ""));
    const ScopedEnv options("GS_OPTIONS", "-dNOSAFER");
    EXPECT_TRUE(gs.Render("-dNOSAFER.eps", 30, 40).Empty()); // it writes no picture
    const std::string args = ReadFile(dir.File("args"));
    EXPECT_NE(args.find("-dSAFER\n"), std::string::npos) << args;
    EXPECT_NE(args.find("-g30x40\n"), std::string::npos) << args;
    // The file comes last, after -f, in a form that is never an option.
    EXPECT_TRUE(args.ends_with("\n-f\n./-dNOSAFER.eps\n")) << args;
    EXPECT_EQ(args.find("\n-dNOSAFER"), std::string::npos) << args;
    EXPECT_EQ(ReadFile(dir.File("env")), "unset\n");

    gs.Render("/a folder/%pipe%x.eps", 30, 40);
    EXPECT_TRUE(ReadFile(dir.File("args")).ends_with("\n-f\n/a folder/%pipe%x.eps\n"));
}

TEST(Ghostscript, IsFoundOnThePathOnly)
{
    TempDir dir;
    FakeProgram(dir, "");
    {
        const ScopedEnv path("PATH", "/nonexistent:" + dir.Path());
        EXPECT_EQ(Ghostscript::Find().Program(), dir.File("gs"));
    }
    {
        // The current folder is not searched, not even as an empty entry.
        const ScopedEnv path("PATH", ":/nonexistent");
        EXPECT_FALSE(Ghostscript::Find().Available());
    }
}

TEST(Ghostscript, AProgramThatHangsIsStopped)
{
    TempDir dir;
    const Ghostscript gs(FakeProgram(dir, "exec sleep 30\n"));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(gs.Render(dir.File("page.eps"), 30, 40, 1).Empty());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

TEST(Ghostscript, RendersAPageAtTheSizeAsked)
{
    const Ghostscript gs = Ghostscript::Find();
    ASSERT_TRUE(gs.Available()) << "Ghostscript (gs) is not installed: scripts/install-deps installs it";
    TempDir dir;
    EpsRecipe recipe;
    recipe.width = 200;
    recipe.height = 300;
    recipe.pixel = [](int x, int) { return static_cast<std::uint8_t>(x < 100 ? 0 : 255); };
    WriteFile(dir.File("page.eps"), BuildEps(recipe).bytes);
    const Raster picture = gs.Render(dir.File("page.eps"), 40, 60);
    ASSERT_EQ(picture.width, 40);
    ASSERT_EQ(picture.height, 60);
    EXPECT_EQ(picture.channels, 3);
    EXPECT_LT(picture.At(10, 30), 60);  // the black half
    EXPECT_GT(picture.At(30, 30), 200); // the white half

    WriteFile(dir.File("text.eps"), "not PostScript at all\n");
    EXPECT_TRUE(gs.Render(dir.File("text.eps"), 40, 60).Empty());
}

} // namespace
