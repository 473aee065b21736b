// SPDX-License-Identifier: MIT
// The run: every page with a file copied into the output folder and numbered, on several
// threads, its messages written in page order.
#include "CliOptions.h"
#include "CliSupport.h"
#include "Commands.h"
#include "StopSignals.h"

#include "framework/Cp932.h"
#include "framework/FileLock.h"
#include "framework/InOrderOnThreads.h"
#include "framework/ShownText.h"
#include "framework/WindowsPath.h"
#include "numbering/FontMatch.h"
#include "numbering/OutputName.h"
#include "numbering/Run.h"
#include "numbering/RunJobs.h"
#include "numbering/stamp/Stamp.h"
#include "plan/CFoliotagDoc.h"
#include "plan/PlanPaths.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// What became of the pages with a file, as the run's publishing rule decided it: a page the
// run refused or was stopped at counts as failed.
std::string Summary(const RunSummary& run)
{
    const std::size_t failed = run.failed + run.refused + run.cancelled;
    std::string text = std::to_string(run.numbered) + (run.numbered == 1 ? " page" : " pages") + " numbered, " +
                       std::to_string(run.copiedUnnumbered) + " copied unchanged, " + std::to_string(failed) +
                       " failed";
    // A finished run's pages not written each said why in their place; a stopped one names
    // where it stopped, the pages before it being in place.
    if (run.end == RunEnd::Cancelled && run.firstNotWritten >= 0)
        text += "; stopped: the first page not written is page " + std::to_string(run.firstNotWritten + 1) + " (" +
                ShownText(run.firstNotWrittenOutput) + ")";
    return text;
}

// A folder or prefix that would write the pages outside the folder (or into the root) is
// refused before anything is written, naming where it came from.
void RequireOutputNames(const CFoliotagDoc& doc, const std::string& plan, bool folderGiven, bool prefixGiven)
{
    const std::string folderFrom = folderGiven ? "--folder" : plan + ": the plan's output folder";
    const std::string prefixFrom = prefixGiven ? "--prefix" : plan + ": the plan's file-name prefix";
    switch (FolderFault(doc.m_outputFolder)) {
    case OutputNameFault::EmptyFolder:
        throw CliExit(kExitBadInput, folderFrom + " is empty, which would write into the root folder; name a folder "
                                                  "with --folder");
    case OutputNameFault::NulInFolder:
        throw CliExit(kExitBadInput, folderFrom + " holds a NUL character; name a folder with --folder");
    default:
        break;
    }
    if (!OutputFolderNote(doc.m_outputFolder).empty())
        throw CliExit(kExitBadInput, folderFrom + " \"" + ShownText(doc.m_outputFolder) +
                                         "\" is a Windows path that no path mapping covers: map " +
                                         WindowsRoot(doc.m_outputFolder) +
                                         " to a folder here (--map, or foliotag paths add), or name a folder with "
                                         "--folder");
    const std::string prefix = "\"" + ShownText(doc.m_filePrefix) + "\"";
    switch (PrefixFault(doc.m_filePrefix)) {
    case OutputNameFault::SlashInPrefix:
        throw CliExit(kExitBadInput, prefixFrom + " " + prefix +
                                         " holds a \"/\"; a prefix is the front of a file name, not a path: give "
                                         "another with --prefix");
    case OutputNameFault::ControlInPrefix:
        throw CliExit(kExitBadInput, prefixFrom + " " + prefix +
                                         " holds a control character; a prefix is the front of a file name: give "
                                         "another with --prefix");
    default:
        break;
    }
}

// The run changes only the folder and prefix. A plan edited while the pages were worked on
// is read again under its lock and gets them on top of that edit, which is kept.
void SaveFolderAndPrefix(Host& host, CFoliotagDoc& doc, const std::string& plan)
{
    // Read again with the mappings of the run, so that the paths stay found as they were.
    FileLock lock = LockPlan(plan);
    if (!doc.ChangedOnDisk()) {
        doc.HoldFileLock(std::move(lock));
        SavePlan(doc, plan);
        return;
    }
    const auto latest = LoadPlan(host, plan, doc.m_pathMappings);
    latest->m_outputFolder = doc.m_outputFolder;
    latest->m_filePrefix = doc.m_filePrefix;
    latest->HoldFileLock(std::move(lock));
    SavePlan(*latest, plan);
}

} // namespace

void AddRunCommand(CLI::App& app)
{
    struct Options {
        std::string plan;
        std::optional<std::string> folder;
        std::optional<std::string> prefix;
        unsigned jobs = DefaultRunJobs();
        double lockWait = std::chrono::duration<double>(kDefaultLockWaitBudget).count();
        bool save = false;
        bool quiet = false;
        std::vector<std::string> maps;
    };
    auto options = std::make_shared<Options>();
    CLI::App* command = app.add_subcommand("run", "Copy every assigned page into the output folder and number it");
    command->footer(
        "Each page with a file is copied to <folder>/<prefix><NNN>.eps (NNN = the page number) and, when it can be "
        "numbered, its number is drawn into the copy's image; the source files are never changed. An output is "
        "replaced only by a copy that carries its number, or by an unchanged copy of a page that carries none by "
        "design (left unnumbered, or refused by the page list); any other outcome (a lock, the font, memory, "
        "descriptors, a read or write error) leaves the earlier output as it was and counts as failed. Sources are "
        "read under shared locks, beside other readers; a source or output that another program holds locked is set "
        "aside while the run goes on with the pages after it, then waited for up to 5 seconds, and all of the run's "
        "waits for locks together (its plan's analysis included) take at most --lock-wait seconds: after that a page "
        "still held fails at once, its output as it was. "
        "Messages go to stderr in page order; the last line counts the pages numbered, copied unchanged and "
        "failed; the exit status is 1 when any page got a message. Pages are put in place in page order, so that "
        "a run stopped or killed leaves the outputs of the pages before the first not written; Ctrl-C (SIGINT), "
        "SIGTERM or SIGHUP stops it so, and it ends with the summary, naming that page, and the exit status 128 + "
        "the signal (130 for Ctrl-C).");
    AddPlanOption(*command, options->plan);
    command->add_option("--folder", options->folder, "Output folder (default: the plan's); it must exist");
    command->add_option(
        "--prefix", options->prefix,
        "File-name prefix (default: the plan's): the front of a name, without \"/\" or control characters");
    command
        ->add_option("--jobs", options->jobs,
                     "Pages worked on at once (default: the CPUs this process may use, at least 8 where the "
                     "descriptor and memory limits allow, as the pages mostly wait for the disk)")
        ->check(WholeNumber())
        ->check(CLI::Range(1u, 1024u));
    command
        ->add_option("--lock-wait", options->lockWait,
                     "Seconds that all waits for files other programs hold may take together (default: 10)")
        ->check(CLI::Range(0.0, 86400.0));
    command->add_flag("--save", options->save,
                      "Save the plan afterwards, with the folder and prefix used (an edit made meanwhile is kept)");
    command->add_flag("-q,--quiet", options->quiet, "No summary line at the end; the pages' messages still show");
    AddMapOption(*command, options->maps);
    command->callback([options] {
        // Ctrl-C and SIGTERM stop the run as キャンセル does: the pages in place stay, the summary
        // says where it stopped. Made before any thread starts, as the threads take its mask.
        const StopSignals signals;
        // The fonts' set-up goes on while the plan's pages are analysed, off the first stamp's way.
        std::optional<std::jthread> fonts;
        StartThread(fonts, [] { PrepareFonts(); });
        ScriptedHost host = MakeCliHost();
        const LockWaitBudget lockWaits(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::duration<double>(options->lockWait)));
        const auto doc = LoadPlan(host, options->plan, PathMappingsFor(options->maps));
        if (options->folder)
            doc->m_outputFolder = options->folder->empty() ? *options->folder : AbsolutePath(*options->folder);
        if (options->prefix)
            doc->m_filePrefix = ReadBackForm(*options->prefix); // as the run dialog takes it
        RequireOutputNames(*doc, options->plan, options->folder.has_value(), options->prefix.has_value());

        // Every copy would fail the same way; one line says so before anything is written.
        struct stat st {};
        if (::stat((doc->m_outputFolder + "/").c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            throw CliExit(kExitBadInput, doc->m_outputFolder +
                                             ": the output folder does not exist or is not a folder; create it or "
                                             "name another with --folder");

        // A clash the preparation finds is reported by the run itself, which then writes nothing.
        PrepareRun(*doc);
        ProgressLine progress(RowsWithSourceFile(*doc).size());
        bool anyMessage = false;
        RunControl control;
        control.stop = signals.Token();
        control.progress = [&](const RunProgress& step) {
            progress.Clear();
            for (const auto& message : step.page.messages) {
                anyMessage = true;
                host.MessageBox(message);
            }
            progress.Show(step.done, ShownText(step.page.destination));
        };
        const RunSummary run = NumberPages(*doc, options->jobs, control);
        progress.Clear();
        if (!options->quiet)
            std::cerr << "foliotag: " << Summary(run) << '\n';
        if (const int signal = signals.Received(); signal != 0)
            throw CliExit(128 + signal, std::string("stopped by ") + StopSignals::Name(signal) +
                                            ": the pages before the first not written are in place; run again "
                                            "to write the rest");

        doc->SetModifiedFlag(true);
        if (options->save)
            SaveFolderAndPrefix(host, *doc, options->plan);
        if (anyMessage || run.end != RunEnd::Finished || run.failed != 0)
            throw CliExit(kExitPageMessage);
    });
}
