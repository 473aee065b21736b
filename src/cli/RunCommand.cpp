// SPDX-License-Identifier: MIT
// The run: every page with a file copied into the output folder and numbered, on several
// threads, its messages written in page order.
#include "CliSupport.h"
#include "Commands.h"

#include "framework/UsableCpus.h"
#include "numbering/Run.h"
#include "plan/CFoliotagDoc.h"

#include <CLI/CLI.hpp>

#include <iostream>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

unsigned DefaultJobs()
{
    return UsableCpus();
}

// One line on a terminal, rewritten after every page and erased at the end.
class ProgressLine {
public:
    explicit ProgressLine(std::size_t total) : m_total(total), m_shown(::isatty(STDERR_FILENO) == 1) {}
    ~ProgressLine() { Clear(); }
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    void Clear()
    {
        if (m_shown && m_drawn) {
            std::cerr << "\r\033[K" << std::flush;
            m_drawn = false;
        }
    }
    void Show(std::size_t done, const std::string& destination)
    {
        if (!m_shown)
            return;
        std::cerr << "\r\033[K[" << done << '/' << m_total << "] " << destination << std::flush;
        m_drawn = true;
    }

private:
    std::size_t m_total;
    bool m_shown;
    bool m_drawn = false;
};

} // namespace

void AddRunCommand(CLI::App& app)
{
    struct Options {
        std::string plan;
        std::optional<std::string> folder;
        std::optional<std::string> prefix;
        unsigned jobs = DefaultJobs();
        bool save = false;
    };
    auto options = std::make_shared<Options>();
    CLI::App* command = app.add_subcommand("run", "Copy every assigned page into the output folder and number it");
    command->footer("Each page with a file is copied to <folder>/<prefix><NNN>.eps (NNN = the page number) and, when "
                    "it can be numbered, its number is drawn into the copy's image; the source files are never "
                    "changed. Messages go to stderr in page order; the exit status is 1 when any page got one.");
    command->add_option("PLAN", options->plan, "The plan file (.dai)")->required();
    command->add_option("--folder", options->folder, "Output folder (default: the plan's); it must exist");
    command->add_option("--prefix", options->prefix, "File-name prefix (default: the plan's)");
    command->add_option("--jobs", options->jobs, "Pages worked on at once (default: the number of cores)")
        ->check(CLI::Range(1u, 1024u));
    command->add_flag("--save", options->save, "Save the plan afterwards, with the folder and prefix used");
    command->callback([options] {
        ScriptedHost host = MakeCliHost();
        const auto doc = OpenPlan(host, options->plan);
        // The processable flags as the page list sets them; the run reads them.
        RefreshRows(*doc);
        if (options->folder)
            doc->m_outputFolder = options->folder->empty() ? *options->folder : AbsolutePath(*options->folder);
        if (options->prefix)
            doc->m_filePrefix = *options->prefix;

        // Every copy would fail the same way; one line says so before anything is written.
        struct stat st {};
        if (::stat((doc->m_outputFolder + "/").c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            throw CliExit(kExitBadInput, doc->m_outputFolder +
                                             ": the output folder does not exist or is not a folder; create it or "
                                             "name another with --folder");

        std::size_t total = 0;
        for (std::uint32_t i = 0; i < doc->m_pageCount; ++i)
            total += doc->m_pages[i] && !doc->m_pages[i]->m_sourcePath.empty() ? 1 : 0;
        ProgressLine progress(total);
        std::size_t done = 0;
        bool anyMessage = false;
        NumberPages(*doc, options->jobs, [&](int row, const std::vector<std::string>& messages) {
            progress.Clear();
            for (const auto& message : messages) {
                anyMessage = true;
                host.MessageBox(message);
            }
            progress.Show(++done, OutputPath(*doc, row));
        });
        progress.Clear();

        doc->SetModifiedFlag(true);
        if (options->save)
            SavePlan(*doc, options->plan);
        if (anyMessage)
            throw CliExit(kExitPageMessage);
    });
}
