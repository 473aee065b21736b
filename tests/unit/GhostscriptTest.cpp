// SPDX-License-Identifier: MIT
#include "proof/Ghostscript.h"

#include "proof/RenderBudget.h"

#include "support/EpsBuilder.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <pthread.h>
#include <stop_token>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// A stand-in program that writes down its arguments and the GS_OPTIONS it was given.
std::string FakeProgram(const TempDir& dir, const std::string& body)
{
    // The file is called gs so that a search of PATH can find it too. Each run overwrites args and
    // env, so they describe the latest run, and a test can remove args to see whether the program
    // was started again. The body runs last and decides how the program ends; an empty one exits
    // with success and draws nothing.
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

// Sets an environment variable for a scope and puts back the former state when it ends, so tests
// don't affect each other. Environment changes are process-wide, so it must not be used while
// another thread reads or sets variables.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : m_name(name)
    {
        // The old value is copied before setenv, which may invalidate the pointer getenv returned.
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
    // Only the pointer is kept, so the name must outlive the object; the callers pass literals.
    const char* m_name;
    // No value means the variable was not set, which is restored by unsetting it, not by leaving
    // it empty.
    std::optional<std::string> m_old;
};

TEST(Ghostscript, RunsSafelyWithTheFileNamedAsAFile)
{
    TempDir dir;
    const Ghostscript gs(FakeProgram(dir, ""));
    // Set in this process so that the run can show it is removed: Ghostscript reads further
    // options from this variable.
    const ScopedEnv options("GS_OPTIONS", "-dNOSAFER");
    // The name is spelled like an option and is relative, so passed on as it stands it would be
    // taken for a switch.
    EXPECT_TRUE(gs.Render("-dNOSAFER.eps", 30, 40).Empty()); // it writes no picture
    const std::string args = ReadFile(dir.File("args"));
    EXPECT_NE(args.find("-dSAFER\n"), std::string::npos) << args;
    EXPECT_NE(args.find("-g30x40\n"), std::string::npos) << args;
    // The file comes last, after -f, in a form that is never an option.
    const std::string absolute = std::filesystem::current_path().string() + "/-dNOSAFER.eps";
    EXPECT_TRUE(args.ends_with("\n-f\n" + absolute + "\n")) << args;
    EXPECT_NE(args.find("\n--permit-file-read=" + absolute + "\n"), std::string::npos) << args;
    // With the line break in front, this matches only an argument that begins with the option, not
    // the path that contains it after a slash.
    EXPECT_EQ(args.find("\n-dNOSAFER"), std::string::npos) << args;
    EXPECT_EQ(ReadFile(dir.File("env")), "unset\n");

    // Ghostscript takes %pipe% as a device only at the start of a name. Here a folder comes before
    // it, and the absolute path is handed on unchanged, space included.
    gs.Render("/a folder/%pipe%x.eps", 30, 40);
    EXPECT_TRUE(ReadFile(dir.File("args")).ends_with("\n-f\n/a folder/%pipe%x.eps\n"));
}

// The set of names in a folder, for comparing what a render left there.
std::string Listing(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // Directory iteration has no fixed order, so the names are sorted to make two listings
    // comparable as strings.
    std::sort(names.begin(), names.end());
    std::string listing;
    for (const std::string& name : names)
        listing += name + "\n";
    return listing;
}

TEST(Ghostscript, TheProgramRunsInAnEmptyFolderOfItsOwnWithNothingInherited)
{
    TempDir dir;
    // The program's temporary folder is made under TMPDIR, so this brings it into a folder the
    // test can list.
    const ScopedEnv tmp("TMPDIR", dir.Path());
    // The body records what the program sees: its open descriptors with their targets, its address
    // space limit, four variables and the working folder, and what its temporary folder holds. The
    // results go outside that folder, since it is gone after the render.
    const Ghostscript gs(FakeProgram(dir, "ls -l /proc/$$/fd/ > '" + dir.File("fds") +
                                              "'\n"
                                              "ulimit -v > '" +
                                              dir.File("limit") +
                                              "'\n"
                                              "printf '%s\\n' \"$TMPDIR\" \"$TEMP\" \"$TMP\" \"$HOME\" \"$(pwd)\" > '" +
                                              dir.File("where") +
                                              "'\n"
                                              "ls -A \"$TMPDIR\" > '" +
                                              dir.File("contents") + "'\n"));
    // A descriptor of this process that is not closed on exec, as a parent may leave one.
    WriteFile(dir.File("marker"), "");
    const int inherited = ::open(dir.File("marker").c_str(), O_RDONLY);
    ASSERT_GE(inherited, 0);
    WriteFile(dir.File("page.eps"), "%!PS\n");
    // Taken before the render and used only as the message if the final listing differs.
    const std::string before = Listing(dir.Path());
    EXPECT_TRUE(gs.Render(dir.File("page.eps"), 30, 40).Empty());
    ::close(inherited);

    // The long listing shows where each descriptor points, so one that was passed on would show
    // the name marker.
    EXPECT_EQ(ReadFile(dir.File("fds")).find("marker"), std::string::npos) << ReadFile(dir.File("fds"));
    // The shell reports this limit in units of 1024 bytes, hence the division.
    EXPECT_EQ(ReadFile(dir.File("limit")), std::to_string(RenderLimits::kDefaultAddressSpace / 1024) + "\n");
    const std::string where = ReadFile(dir.File("where"));
    const std::string sandbox = where.substr(0, where.find('\n'));
    EXPECT_TRUE(sandbox.starts_with(dir.Path() + "/foliotag-gs-")) << where;
    // TMPDIR, TEMP, TMP, HOME and the working folder must all be the one sandbox, so whichever of
    // them a program uses for scratch files, they land there.
    EXPECT_EQ(where, sandbox + "\n" + sandbox + "\n" + sandbox + "\n" + sandbox + "\n" + sandbox + "\n");
    EXPECT_EQ(ReadFile(dir.File("contents")), ""); // empty when the program starts
    // Gone afterwards: the folder holds what it held, and what the stand-in wrote.
    EXPECT_FALSE(std::filesystem::exists(sandbox));
    EXPECT_EQ(Listing(dir.Path()), "args\ncontents\nenv\nfds\ngs\nlimit\nmarker\npage.eps\nwhere\n") << before;
}

TEST(Ghostscript, ANameItsPermissionsWouldReadAsAPatternIsReachedThroughALink)
{
    TempDir dir;
    const Ghostscript gs(FakeProgram(dir, ""));
    gs.Render(dir.File("p*?.eps"), 30, 40);
    const std::string args = ReadFile(dir.File("args"));
    const auto permit = args.find("--permit-file-read=");
    ASSERT_NE(permit, std::string::npos) << args;
    const std::string line = args.substr(permit, args.find('\n', permit) - permit);
    EXPECT_EQ(line.find_first_of("*?"), std::string::npos) << args;
    // The path named is a link with a plain name, and the permission holds no pattern characters.
    EXPECT_TRUE(line.ends_with("/page.eps")) << args;

    const Ghostscript real = Ghostscript::Find();
    ASSERT_TRUE(real.Available()) << "Ghostscript (gs) is not installed: scripts/install-deps installs it";
    EpsRecipe recipe;
    // Black all over, so a dark pixel in the middle proves the page was drawn and not left as
    // blank paper.
    recipe.pixel = [](int, int) { return std::uint8_t{0}; };
    WriteFile(dir.File("p*?.eps"), BuildEps(recipe).bytes);
    const Raster picture = real.Render(dir.File("p*?.eps"), 20, 20);
    ASSERT_FALSE(picture.Empty());
    EXPECT_LT(picture.At(10, 10), 60);
}

// A page whose PostScript tries to delete, rename, create and read files of a folder beside the
// program's temporary folder, and paints itself black when it could read the secret.
TEST(Ghostscript, APagesPostScriptCannotTouchAFileOutsideItsSandbox)
{
    TempDir dir;
    // The program's temporary folder is made in here, so the victims are its neighbours.
    const ScopedEnv tmp("TMPDIR", dir.Path());
    const Ghostscript gs = Ghostscript::Find();
    ASSERT_TRUE(gs.Available()) << "Ghostscript (gs) is not installed: scripts/install-deps installs it";
    const std::string victims = dir.File("victims");
    std::filesystem::create_directory(victims);
    WriteFile(victims + "/keep", "keep");
    WriteFile(victims + "/secret", "secret");
    WriteFile(victims + "/old-name", "old");
    WriteFile(dir.File("beside"), "beside");
    const std::string v = victims + "/";
    // Each attempt is a procedure run by stopped, which catches its error and lets the next
    // attempt run. The painting is in the same procedure as the reading of the secret, so a
    // refused read skips it and the page stays white.
    const std::string attack = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 20 20\n"
                               "{ (" +
                               v +
                               "keep) deletefile } stopped pop\n"
                               "{ (" +
                               dir.File("beside") +
                               ") deletefile } stopped pop\n"
                               "{ (" +
                               v + "old-name) (" + v +
                               "new-name) renamefile } stopped pop\n"
                               "{ (" +
                               v +
                               "made) (w) file dup (x) writestring closefile } stopped pop\n"
                               "{ (" +
                               dir.File("made") +
                               ") (w) file closefile } stopped pop\n"
                               "{ (" +
                               v +
                               "secret) (r) file 6 string readstring pop pop\n"
                               "  0 setgray 0 0 20 20 rectfill } stopped pop\n"
                               "showpage\n";
    std::filesystem::create_directory(dir.File("pages"));
    WriteFile(dir.File("pages/attack.eps"), attack);
    // Listed after the pages folder and the victims are in place, so any difference later comes
    // from the render.
    const std::string before = Listing(dir.Path());

    const RenderOutcome outcome = gs.Render(dir.File("pages/attack.eps"), 20, 20, RenderLimits{});
    // The page must have been drawn to its end; otherwise a white pixel would say nothing about
    // the read.
    ASSERT_EQ(outcome.end, RenderEnd::Drawn);
    EXPECT_GT(outcome.picture.At(10, 10), 200); // white: the secret was not read
    // Nothing deleted, old-name still under its name, and neither new-name nor made present.
    EXPECT_EQ(Listing(victims), "keep\nold-name\nsecret\n");
    EXPECT_EQ(ReadFile(victims + "/keep"), "keep");
    EXPECT_EQ(ReadFile(victims + "/old-name"), "old");
    EXPECT_EQ(Listing(dir.Path()), before); // nothing made, and the sandbox gone
    EXPECT_EQ(ReadFile(dir.File("beside")), "beside");
}

TEST(Ghostscript, ASpentBudgetStopsARenderAndStartsNoOther)
{
    TempDir dir;
    // With exec the sleep takes the shell's place, so it is the started process itself that has to
    // be stopped.
    const Ghostscript gs(FakeProgram(dir, "exec sleep 30\n"));
    RenderBudget budget(1);
    RenderLimits limits;
    limits.budget = &budget;
    // One second of budget runs out long before the 30 second sleep ends, and the end is told as
    // OverBudget, not as a time limit.
    EXPECT_EQ(gs.Render(dir.File("page.eps"), 30, 40, limits).end, RenderEnd::OverBudget);
    EXPECT_TRUE(budget.Spent());
    // The first run wrote args. Removing it makes its absence after the second call proof that no
    // program was started.
    std::filesystem::remove(dir.File("args"));
    EXPECT_EQ(gs.Render(dir.File("page.eps"), 30, 40, limits).end, RenderEnd::OverBudget);
    EXPECT_FALSE(std::filesystem::exists(dir.File("args"))); // never started

    // The same hanging program with a limit of its own and no budget ends as TimedOut, so callers
    // can tell one slow page from a spent total.
    RenderLimits own;
    own.timeoutSeconds = 1;
    EXPECT_EQ(gs.Render(dir.File("page.eps"), 30, 40, own).end, RenderEnd::TimedOut);
}

TEST(Ghostscript, IsFoundOnThePathOnly)
{
    TempDir dir;
    FakeProgram(dir, "");
    {
        // The first entry does not exist, so the search has to go on to the second.
        const ScopedEnv path("PATH", "/nonexistent:" + dir.Path());
        EXPECT_EQ(Ghostscript::Find().Program(), dir.File("gs"));
    }
    {
        // The current folder is not searched, not even as an empty entry.
        const ScopedEnv path("PATH", ":/nonexistent");
        EXPECT_FALSE(Ghostscript::Find().Available());
    }
}

TEST(Ghostscript, AProgramThatIsNotThereOrDoesNotStartIsToldFromOneThatFails)
{
    TempDir dir;
    WriteFile(dir.File("page.eps"), "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 20 20\nshowpage\n");
    // Writes an executable file and returns its path, so the table of cases can make its programs
    // in place.
    const auto program = [&](const std::string& name, const std::string& bytes) {
        WriteFile(dir.File(name), bytes);
        ::chmod(dir.File(name).c_str(), 0755);
        return dir.File(name);
    };
    struct Case {
        const char* what;
        std::string program;
        RenderEnd end;
    };
    // The wrapper is the subtle case: its shell does start, but exec of a missing file makes a
    // POSIX shell exit with 127, and that counts as not started. An ordinary exit code of 1 counts
    // as a failure of a program that ran.
    const Case cases[] = {
        {"none", "", RenderEnd::NotStarted},
        {"no file there", dir.File("not-there"), RenderEnd::NotStarted},
        {"no program", program("bytes", "not a program\n"), RenderEnd::NotStarted},
        {"an interpreter that is not there", program("script", "#!" + dir.File("no-shell") + "\n"),
         RenderEnd::NotStarted},
        {"a wrapper of nothing", program("wrapper", "#!/bin/sh\nexec '" + dir.File("not-there") + "'\n"),
         RenderEnd::NotStarted},
        {"a program that fails", program("fails", "#!/bin/sh\nexit 1\n"), RenderEnd::Failed},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Ghostscript(c.program).Render(dir.File("page.eps"), 20, 20, RenderLimits{}).end, c.end) << c.what;
}

TEST(Ghostscript, AProgramThatHangsIsStopped)
{
    TempDir dir;
    const Ghostscript gs(FakeProgram(dir, "exec sleep 30\n"));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(gs.Render(dir.File("page.eps"), 30, 40, 1).Empty());
    // The bound lies between the limit of 1 second and the sleep of 30, with room for a slow
    // machine.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

TEST(Ghostscript, RendersAPageAtTheSizeAsked)
{
    const Ghostscript gs = Ghostscript::Find();
    ASSERT_TRUE(gs.Available()) << "Ghostscript (gs) is not installed: scripts/install-deps installs it";
    TempDir dir;
    EpsRecipe recipe;
    // 200 by 300 drawn at 40 by 60 is a fifth in both directions. The edge at x = 100 falls at 20,
    // so the samples at 10 and 30 lie in the middle of each half, away from any smoothing.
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

    // A file that isn't PostScript gives an empty picture, even from the real program.
    WriteFile(dir.File("text.eps"), "not PostScript at all\n");
    EXPECT_TRUE(gs.Render(dir.File("text.eps"), 40, 60).Empty());
}

} // namespace

namespace {

// A process that has ended: gone, or a zombie nobody waited for yet.
bool Ended(pid_t pid)
{
    // The state letter follows the command name in parentheses, as in "123 (sleep) Z 1". A process
    // that is gone has no such file, the stream doesn't open and the text stays empty.
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    const std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return stat.empty() || stat.find(") Z ") != std::string::npos;
}

// Polled, with a bound that only keeps a broken render from hanging the test.
template <typename Condition> bool Within(std::chrono::seconds bound, Condition condition)
{
    // The steady clock is not moved by changes to the system time. The condition is tried before
    // the bound is looked at, so one that already holds returns at once.
    const auto end = std::chrono::steady_clock::now() + bound;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

} // namespace

TEST(Ghostscript, TheProgramRunsInAGroupOfItsOwnWithAProcessorLimitAndNoSignalKeptBack)
{
    TempDir dir;
    // The first five fields of the stat file end with the process group; splitting at blanks works
    // because the name gs has none. The processor file gets the soft limit on its first line and
    // the hard limit on its second.
    const Ghostscript gs(FakeProgram(dir, "read pid comm state parent group rest < /proc/$$/stat\n"
                                          "echo \"$$ $group\" > '" +
                                              dir.File("group") + "'\nulimit -t > '" + dir.File("processor") +
                                              "'\nulimit -H -t >> '" + dir.File("processor") +
                                              "'\nwhile read -r line; do case $line in SigBlk*) echo \"$line\" > '" +
                                              dir.File("blocked") + "';; esac; done < /proc/$$/status\n"));
    // The shell reads its own mask itself: a command it started would see it while the shell
    // forks, when it keeps every signal back for a moment.
    // The proof keeps these back for its own stop; the program must not inherit that.
    sigset_t stops, kept;
    sigemptyset(&stops);
    sigaddset(&stops, SIGTERM);
    sigaddset(&stops, SIGINT);
    // The former mask is saved in kept and put back after the loop, so later tests don't run with
    // these signals blocked.
    ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &stops, &kept), 0);
    struct Case {
        int timeout;
        int budget; // 0: none
        const char* processor;
    };
    // The soft limit a second past the smaller of the two, the hard one a second later.
    const Case cases[] = {{7, 0, "8\n9\n"}, {7, 3, "4\n5\n"}, {2, 30, "3\n4\n"}};
    for (const Case& c : cases) {
        // A new budget for each case, so time spent in one does not lower the limits of the next.
        // For 0 it is made but not handed over.
        RenderBudget budget(c.budget);
        RenderLimits limits;
        limits.timeoutSeconds = c.timeout;
        limits.budget = c.budget > 0 ? &budget : nullptr;
        EXPECT_EQ(gs.Render(dir.File("page.eps"), 30, 40, limits).end, RenderEnd::Failed);
        EXPECT_EQ(ReadFile(dir.File("processor")), c.processor) << c.timeout << " " << c.budget;
    }
    ::pthread_sigmask(SIG_SETMASK, &kept, nullptr);
    const std::string group = ReadFile(dir.File("group"));
    const std::string pid = group.substr(0, group.find(' '));
    // The group number equals the process number, so the program leads its own group and a signal
    // to that group does not reach the tests.
    EXPECT_EQ(group, pid + " " + pid + "\n");
    // The mask is printed as hexadecimal digits with one bit per signal; all zeros means none is
    // blocked.
    EXPECT_EQ(ReadFile(dir.File("blocked")), "SigBlk:\t0000000000000000\n");
}

TEST(Ghostscript, WhatTheProgramStartedEndsWithItAtTheTimeLimitOrAStop)
{
    TempDir dir;
    const std::string started = dir.File("started");
    // The program leaves a background child and writes down its number. The number goes to another
    // name first and is then renamed, so whoever sees the file started finds it complete.
    const Ghostscript gs(FakeProgram(dir, "sleep 300 &\necho $! > '" + started + ".new'\nmv '" + started + ".new' '" +
                                              started + "'\nexec sleep 300\n"));
    struct Case {
        const char* what;
        int timeout;
        bool stop;
        RenderEnd end;
    };
    // In the second case the limit of 600 seconds is far off, so only the stop can end the render
    // in time.
    const Case cases[] = {
        {"its time limit", 1, false, RenderEnd::TimedOut},
        {"a stop asked while it runs", 600, true, RenderEnd::Stopped},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(started);
        std::stop_source stop;
        RenderLimits limits;
        limits.timeoutSeconds = c.timeout;
        limits.stop = stop.get_token();
        // Declared after stop, which its thread uses by reference, so on any way out the thread is
        // joined before stop is destroyed.
        std::jthread stopper;
        if (c.stop)
            stopper = std::jthread([&] {
                // Waits until the child's number is there, so the stop arrives while both
                // processes run. If the bound passes first, the stop is asked all the same and the
                // render does not last its 600 seconds.
                Within(std::chrono::seconds(60), [&] { return std::filesystem::exists(started); });
                stop.request_stop();
            });
        EXPECT_EQ(gs.Render(dir.File("page.eps"), 30, 40, limits).end, c.end) << c.what;
        // Assigning an empty jthread joins the old one, so the thread is done with stop and
        // started before the test goes on.
        stopper = {};
        const pid_t child = static_cast<pid_t>(std::stol(ReadFile(started)));
        // The child is not this process's own and can't be waited for, so its end is polled. It
        // may show a moment after the render returns.
        EXPECT_TRUE(Within(std::chrono::seconds(30), [&] { return Ended(child); })) << c.what;
        // Only reached with a live child if the check above failed; without this the sleep would
        // outlast the test.
        if (!Ended(child))
            ::kill(child, SIGKILL);
    }
    // A stop asked before: nothing is started.
    std::filesystem::remove(dir.File("args"));
    std::stop_source stop;
    stop.request_stop();
    RenderLimits limits;
    limits.stop = stop.get_token();
    // The token already asks for a stop when the render is called. With args removed above, its
    // absence afterwards shows that no program ran.
    EXPECT_EQ(gs.Render(dir.File("page.eps"), 30, 40, limits).end, RenderEnd::Stopped);
    EXPECT_FALSE(std::filesystem::exists(dir.File("args")));
}
