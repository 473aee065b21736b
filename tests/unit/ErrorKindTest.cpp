// SPDX-License-Identifier: MIT
// Each failure carries its kind, so a front end answers it without reading its text: a missing
// file, a plan that is not one, a text a plan cannot hold, a lock, a file size limit.
#include "framework/CException.h"
#include "framework/FileLock.h"
#include "framework/ScriptedHost.h"
#include "plan/CFoliotagDoc.h"
#include "support/InChild.h"
#include "support/PlanBuilder.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The kind of what action threw, or a text saying it threw nothing.
std::string KindName(ErrorKind kind)
{
    // There is no default label, so a compiler that warns about unhandled enumerators points at a
    // kind added later.
    switch (kind) {
    case ErrorKind::Usage:
        return "usage";
    case ErrorKind::File:
        return "file";
    case ErrorKind::Format:
        return "format";
    case ErrorKind::System:
        return "system";
    case ErrorKind::Resource:
        return "resource";
    case ErrorKind::Cancelled:
        return "cancelled";
    }
    return "?";
}

std::string KindThrown(const std::function<void()>& action)
{
    try {
        action();
    } catch (const CException& error) {
        // Only a CException is turned into a name; another exception type leaves this function and
        // fails the test.
        return KindName(error.Kind());
    }
    // Differs from the name of every kind, so an action that wrongly succeeds fails the
    // comparison.
    return "nothing thrown";
}

TEST(ErrorKind, EachFailureOfTheCoreCarriesItsKind)
{
    TempDir dir;
    ScriptedHost host;
    const std::string plan = dir.File("plan.dai");
    WriteFile(plan, BuildPlan(NewPlanRecipe(8)));
    const std::string cut = dir.File("cut.dai");
    const std::string whole = BuildPlan(NewPlanRecipe(8));
    // Half of a valid plan: the file opens, so the failure has to come from its content.
    WriteFile(cut, whole.substr(0, whole.size() / 2));
    // A regular file used as a folder below, which makes the system refuse the path with ENOTDIR.
    WriteFile(dir.File("a-file"), "x");

    struct Case {
        const char* what;
        std::function<void()> action;
        const char* kind;
    };
    // The actions capture by reference and run in the loop below, while dir, host and cut are
    // still alive.
    const std::vector<Case> cases{
        {"a plan that is not there", [&] { CFoliotagDoc(host).OnOpenDocument(dir.File("gone.dai")); }, "file"},
        {"a plan cut short", [&] { CFoliotagDoc(host).OnOpenDocument(cut); }, "format"},
        {"a save into a folder that is a file",
         [&] {
             CFoliotagDoc doc(host);
             doc.SetUpPages(4);
             doc.OnSaveDocument(dir.File("a-file") + "/plan.dai");
         },
         "file"},
        {"a comment a plan file cannot hold",
         [&] {
             CFoliotagDoc doc(host);
             doc.SetUpPages(4);
             doc.m_pages[0]->m_comment = "\xF0\x9F\x98\x80"; // an emoji: no Shift-JIS code
             doc.OnSaveDocument(dir.File("emoji.dai"));
         },
         "usage"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KindThrown(c.action), c.kind) << c.what;

    // A plan another process keeps locked past the wait: the system's refusal.
    int ready[2];
    // The pipe tells the parent when the child has the lock; without it the parent could try first
    // and find the file free.
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t holder = ::fork();
    if (holder == 0) {
        ::close(ready[0]);
        // Stays held while the child sleeps in pause(), and goes when the parent kills it.
        const FileLock lock(plan);
        char byte = 1;
        (void)!::write(ready[1], &byte, 1);
        ::pause();
        ::_exit(0);
    }
    ::close(ready[1]);
    char byte = 0;
    // Blocks until the child has locked the plan. The parent has closed its own write end, so a
    // child that died early gives 0 bytes and a failed assertion, not a hang.
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);
    // The child never lets go by itself, so a wait of 20 ms is enough to see it run out.
    EXPECT_EQ(KindThrown([&] { const FileLock lock(plan, std::chrono::milliseconds(20)); }), "system");
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);

    // A file size limit the save runs into: the environment ran short.
    EXPECT_EQ(InChild([&] {
                  ::signal(SIGXFSZ, SIG_IGN);
                  rlimit limit{};
                  ::getrlimit(RLIMIT_FSIZE, &limit);
                  // Lowers just the soft limit, and in the child alone, so later tests can still
                  // write files. With SIGXFSZ ignored, a write past 64 bytes fails with EFBIG
                  // instead of ending the process.
                  limit.rlim_cur = 64;
                  ::setrlimit(RLIMIT_FSIZE, &limit);
                  const std::string kind = KindThrown([&] {
                      CFoliotagDoc doc(host);
                      doc.SetUpPages(40);
                      doc.OnSaveDocument(dir.File("big.dai"));
                  });
                  // An empty text means success; otherwise the parent's comparison prints the kind
                  // that came.
                  return kind == "resource" ? std::string() : "the kind was " + kind;
              }),
              "");
}

TEST(ErrorKind, TheSystemsCodesHaveTheirKinds)
{
    // Three groups: the path is wrong, a limit or space ran out, or the system refused or failed.
    const std::pair<int, ErrorKind> cases[] = {
        {ENOENT, ErrorKind::File},     {EISDIR, ErrorKind::File},    {ENOTDIR, ErrorKind::File},
        {ENOSPC, ErrorKind::Resource}, {EFBIG, ErrorKind::Resource}, {EMFILE, ErrorKind::Resource},
        {ENOMEM, ErrorKind::Resource}, {EACCES, ErrorKind::System},  {EIO, ErrorKind::System},
        {EROFS, ErrorKind::System},
    };
    for (const auto& [code, kind] : cases) {
        // The bare mapping and the exception built from the same code must agree.
        EXPECT_EQ(KindOfError(code), kind) << code;
        EXPECT_EQ(CException::System("/f", "reason", code).Kind(), kind) << code;
    }
    // With no error code to go by, the kind is System.
    EXPECT_EQ(CException::System("/f", "reason").Kind(), ErrorKind::System);
    EXPECT_EQ(CException::Malformed("/f", 12, "a", "b").Kind(), ErrorKind::Format);
    // WithKind sets the kind on an exception made from a text alone.
    EXPECT_EQ(CException("text").WithKind(ErrorKind::Cancelled).Kind(), ErrorKind::Cancelled);
}

} // namespace
