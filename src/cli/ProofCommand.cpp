// SPDX-License-Identifier: MIT
// The proof sheet: every page of the plan as a thumbnail with the number it will carry (or,
// with --after, the numbered copies as they were written), in spreads, as a PDF.
#include "CliOptions.h"
#include "CliSupport.h"
#include "Commands.h"
#include "StopSignals.h"

#include "framework/CException.h"
#include "framework/Format.h"
#include "framework/ShownText.h"
#include "numbering/Forecast.h"
#include "plan/CFoliotagDoc.h"
#include "proof/Ghostscript.h"
#include "proof/ProofSheet.h"
#include "proof/RenderBudget.h"

#include <CLI/CLI.hpp>

#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <sys/stat.h>

namespace {

// Compares device and inode, not the text of the paths, so two spellings, a symbolic link or a
// hard link to one file all match. When either path cannot be examined the answer is false, which
// lets an output that does not exist yet pass.
bool SameFile(const std::string& a, const std::string& b)
{
    struct stat sa {
    }, sb{};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

// Said once for all the pages, after their own notes.
std::string GhostscriptMissingLine(std::size_t pages, const std::string& program)
{
    const std::string counted = std::to_string(pages) + (pages == 1 ? " page" : " pages");
    // An empty program means that none was found, so the advice is to install it. A name here
    // means that one was found but did not start, so the advice is to install it again.
    if (program.empty())
        return "foliotag: Ghostscript (gs) is needed to show " + counted +
               " that cannot be numbered and is not on PATH; they are drawn as boxes with their reasons. Install "
               "it with `" +
               Ghostscript::kInstallCommand + "`";
    return "foliotag: " + ShownText(program) + ": Ghostscript could not be started to show " + counted +
           " that cannot be numbered; they are drawn as boxes with their reasons. Install it again with `sudo "
           "apt-get install --reinstall ghostscript`";
}

// "books/a.plan" gives "a.plan", and a path without a slash comes back whole. A path that ends in
// a slash gives an empty string.
std::string BaseName(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

// Registers the subcommand and its callback. The callback turns the parsed options into
// ProofOptions, refuses an output that would overwrite the plan or a page's source, and hands the
// work to WriteProof, which reports each page back for the notes and the progress line. What those
// reports add up to decides the summary and the exit status.
void AddProofCommand(CLI::App& app)
{
    struct Options {
        std::string plan;
        std::string output;
        std::optional<std::string> binding;
        std::string paper = "a4";
        // 0 stands for "not given" and leaves the number to the paper's default. The option's
        // range starts at 1, so 0 cannot come from the command line.
        int spreads = 0;
        bool zoom = false;
        std::optional<std::string> after;
        unsigned jobs = DefaultJobs();
        int renderBudget = RenderBudget::kDefaultSeconds;
        bool quiet = false;
        std::vector<std::string> maps;
    };
    // Held by shared pointer because the callback, which keeps a copy, runs after this function
    // has returned.
    auto options = std::make_shared<Options>();
    CLI::App* command =
        app.add_subcommand("proof", "Write a proof sheet (PDF): every page as a thumbnail with its number, in spreads");
    command->footer("Numberable pages are drawn from their own image data with the number stamped as the run stamps "
                    "it; pages that cannot be numbered show why, in red (rendered by Ghostscript when it is "
                    "installed; without it they are boxes that say so). The source files are only read. Pages that "
                    "got a note are also listed on stderr, and a missing Ghostscript once; the exit status is then 1. "
                    "Ghostscript runs in its safe mode inside a new empty temporary "
                    "folder of its own (removed afterwards), with the page as the only other file it may read, no "
                    "open file of this program, and 1 GiB of address space; it runs in a process group of its own, "
                    "ended with its page or the proof, also when the proof is killed. SIGTERM, SIGINT and SIGHUP stop "
                    "the proof, leaving what was at the output's name, with the exit status 128 + the signal's number "
                    "(143, 130, 129).");
    AddPlanOption(*command, options->plan);
    command->add_option("-o,--output", options->output, "The PDF to write (replaced when complete)")->required();
    command
        ->add_option("--binding", options->binding,
                     "right: odd pages on the left; left: on the right (default: the plan's binding, `foliotag "
                     "numbering --binding`)")
        ->check(CLI::IsMember({"right", "left"}));
    command->add_option("--paper", options->paper, "Landscape sheets of a4 (default) or a3")
        ->check(CLI::IsMember({"a4", "a3"}));
    command
        ->add_option("--spreads", options->spreads,
                     "Spreads per sheet (default: " + std::to_string(ProofLayout::DefaultSpreads(Paper::A4)) +
                         " on A4, " + std::to_string(ProofLayout::DefaultSpreads(Paper::A3)) + " on A3)")
        ->check(CLI::Range(1, 64));
    command->add_flag("--zoom-numbers", options->zoom, "Show each number's region enlarged beside its page");
    command->add_option("--after", options->after,
                        "Draw the numbered copies <FOLDER>/<prefix><NNN>.eps instead of the sources; a copy that is "
                        "missing there or is not what a run writes now is marked with its verdict (as `foliotag "
                        "verify` gives it)");
    command->add_option("--jobs", options->jobs, "Pages read at once (default: the CPUs this process may use)")
        ->check(CLI::Range(1u, 1024u));
    command
        ->add_option("--render-budget", options->renderBudget,
                     "Seconds Ghostscript may take for all the pages it draws, together (default: " +
                         std::to_string(RenderBudget::kDefaultSeconds) + "; each page also stops after " +
                         std::to_string(RenderLimits::kDefaultSeconds) +
                         " s); pages past it are drawn as boxes that say so")
        ->check(CLI::Range(0, 86400));
    command->add_flag("-q,--quiet", options->quiet, "No summary line at the end; the pages' notes still show");
    AddMapOption(*command, options->maps);
    command->callback([options] {
        // Before any thread starts, so that every one of them leaves the signals to it.
        const StopSignals signals;
        ScriptedHost host = MakeCliHost();
        const auto doc = LoadPlan(host, options->plan, PathMappingsFor(options->maps));
        RefreshRows(*doc);

        ProofOptions proof;
        proof.paper = options->paper == "a3" ? Paper::A3 : Paper::A4;
        // The binding given on the command line wins over the plan's. The option's check admits
        // only "right" and "left", which is why the result is dereferenced without a test; a name
        // added to that check must be known to BindingFromName too.
        proof.binding = options->binding ? *BindingFromName(options->binding->c_str()) : doc->m_numbering.m_binding;
        proof.spreadsPerSheet = options->spreads;
        proof.zoomNumbers = options->zoom;
        proof.jobs = options->jobs;
        proof.renderBudgetSeconds = options->renderBudget;
        // Empty when no program was found. The same string later picks the wording of
        // GhostscriptMissingLine.
        proof.ghostscript = Ghostscript::Find().Program();
        proof.title = BaseName(options->plan);
        // Lets a signal stop WriteProof while it works, instead of ending the process in the
        // middle of a page.
        proof.stop = signals.Token();
        if (options->after) {
            struct stat st {};
            // The slash at the end makes the lookup itself fail for a plain file, and S_ISDIR
            // confirms the folder.
            if (::stat((*options->after + "/").c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
                throw CliExit(kExitBadInput, *options->after + ": the output folder does not exist or is not a folder");
            proof.after = true;
            // Points the plan in memory at the folder to read the copies from. This command does
            // not save the plan, so its file keeps its own output folder.
            doc->m_outputFolder = AbsolutePath(*options->after);
        }

        // The proof replaces what is at its name: never the plan or one of its pages.
        if (SameFile(options->output, options->plan))
            throw CliExit(kExitBadInput, options->output + ": is the plan itself; name another file for the proof");
        // Rows without a file have nothing to overwrite and are skipped. The loop must stay ahead
        // of WriteProof, which replaces the output.
        for (std::uint32_t i = 0; i < doc->m_pageCount; ++i)
            if (!doc->m_pages[i]->m_sourcePath.empty() && SameFile(options->output, doc->m_pages[i]->m_sourcePath))
                throw CliExit(kExitBadInput, options->output + StringPrintf(": is the file of page %u; name another "
                                                                            "file for the proof",
                                                                            i + 1));

        ProgressLine progress(doc->m_pageCount);
        bool anyNote = false;
        std::size_t noted = 0;
        std::size_t cut = 0;
        std::size_t withoutGhostscript = 0;
        try {
            // Called with each page's result. The row counts from 0, so the notes and the progress
            // add one.
            WriteProof(*doc, options->output, proof, [&](int row, int, const PageThumb& page) {
                if (!page.notes.empty()) {
                    // Wipes the progress line first, or the note would be printed on the end of
                    // it.
                    progress.Clear();
                    anyNote = true;
                    ++noted;
                    // Counted inside the test for notes, so the summary's count of pages not drawn
                    // in full never exceeds its count of pages with a note.
                    cut += page.renderCut ? 1 : 0;
                    std::cerr << StringPrintf("page %d: ", row + 1);
                    for (std::size_t k = 0; k < page.notes.size(); ++k) {
                        std::string note = page.notes[k];
                        // Newlines at a note's end are dropped so that a page's notes share one
                        // line: "a\n" and "b" on the third page print "page 3: a; b".
                        while (!note.empty() && note.back() == '\n')
                            note.pop_back();
                        std::cerr << (k == 0 ? "" : "; ") << note;
                    }
                    std::cerr << '\n';
                }
                // Outside the test for notes, so a page that lacked Ghostscript counts even when
                // it has no note of its own.
                withoutGhostscript += page.ghostscriptMissing ? 1 : 0;
                progress.Show(static_cast<std::size_t>(row) + 1,
                              ShownText(page.file.empty() ? options->output : page.file));
            });
        } catch (const CException& error) {
            progress.Clear();
            // A stop can surface as an exception too, so the signal is looked at first; otherwise
            // it would be reported as an ordinary error with that error's status. SIGINT is 2,
            // which gives 130.
            if (const int signal = signals.Received(); signal != 0)
                throw CliExit(128 + signal, options->output + ": stopped by " + StopSignals::Name(signal) +
                                                " before the proof was complete; what was at that name is kept");
            // Without a signal, the error's own kind becomes the exit status.
            throw CliExit(error.Kind(), error.what());
        }
        progress.Clear();
        // A signal can also arrive too late to stop the writing. The proof is then in place and
        // the message says so, but the status is still the signal's, and the summary is left out.
        if (const int signal = signals.Received(); signal != 0)
            throw CliExit(128 + signal, options->output + ": stopped by " + StopSignals::Name(signal) +
                                            " once the proof was written");
        if (withoutGhostscript > 0)
            std::cerr << GhostscriptMissingLine(withoutGhostscript, proof.ghostscript) << '\n';
        if (!options->quiet) {
            // Laid out again only to count the sheets. It takes the same paper, binding, spreads
            // and zoom as were handed to WriteProof, and has to go on doing so for the count to
            // match the PDF.
            const int sheets = ProofLayout(proof.paper, proof.binding, proof.spreadsPerSheet, proof.zoomNumbers,
                                           static_cast<int>(doc->m_pageCount))
                                   .SheetCount();
            std::cerr << "foliotag: " << ShownText(options->output) << ": " << sheets
                      << (sheets == 1 ? " sheet" : " sheets") << " of " << doc->m_pageCount << " pages, " << noted
                      << (noted == 1 ? " page" : " pages") << " with a note";
            if (cut > 0)
                std::cerr << ", " << cut << (cut == 1 ? " page" : " pages")
                          << " not drawn in full (the render budget or a page's time limit; see --render-budget)";
            std::cerr << '\n';
        }
        // No message is needed, since the notes and the Ghostscript line are already on stderr.
        // Either one alone is enough for the failing status, and --quiet does not change it.
        if (anyNote || withoutGhostscript > 0)
            throw CliExit(kExitPageMessage);
    });
}
