// SPDX-License-Identifier: MIT
// The check of an output folder: every page's output against what a run would write now, with
// a verdict per page and the exit status 0 only when every output is right.
#include "CliOptions.h"
#include "CliSupport.h"
#include "Commands.h"
#include "PreflightText.h"

#include "framework/Cp932.h"
#include "framework/ShownText.h"
#include "numbering/OutputName.h"
#include "numbering/Run.h"
#include "numbering/Verify.h"
#include "plan/CFoliotagDoc.h"

#include <CLI/CLI.hpp>

#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// One line per page: the stamp's messages have line breaks of their own.
std::string OneLine(std::string text)
{
    // A break is only remembered until the next character that is neither a break nor a space, so
    // a run of breaks and the indent after it become one space: "a\r\n  b" gives "a b". Breaks at
    // the very start or end leave nothing.
    std::string line;
    bool blank = false;
    for (char c : text) {
        if (c == '\n' || c == '\r') {
            blank = true;
            continue;
        }
        if (blank && c == ' ')
            continue;
        if (blank && !line.empty())
            line += ' ';
        blank = false;
        line += c;
    }
    return line;
}

// Tests whether there is an offset, not its value: a difference at offset 0 is written as 0, and
// null means none was recorded.
Json OffsetJson(const std::optional<std::uint64_t>& offset)
{
    return offset ? Json(*offset) : Json(nullptr);
}

Json VerdictJson(const PageVerdict& verdict)
{
    // Null stands for any other cause and is turned into a JSON null below, so the key is present
    // in every verdict.
    const char* cause = verdict.cause == StaleCause::Source     ? "source"
                        : verdict.cause == StaleCause::Settings ? "settings"
                                                                : nullptr;
    const char* link = verdict.link == LinkKind::Symbolic ? "symbolic"
                       : verdict.link == LinkKind::Hard   ? "hard"
                                                          : nullptr;
    // Rows count from 0 and pages from 1, so row 0 is page 1; otherRow is shifted the same way.
    // The output size is null for a missing output and for a symbolic link, rather than a number
    // that could be taken for a real size.
    return {{"page", verdict.row + 1},
            {"source", verdict.source},
            {"output", verdict.output},
            {"verdict", VerdictName(verdict.verdict)},
            {"text", VerdictText(verdict)},
            {"number", verdict.number ? Json(*verdict.number) : Json(nullptr)},
            {"staleBecause", cause ? Json(cause) : Json(nullptr)},
            {"firstDifferenceInNumber", OffsetJson(verdict.firstInside)},
            {"firstDifferenceElsewhere", OffsetJson(verdict.firstOutside)},
            {"outputSize", verdict.verdict == Verdict::Missing || verdict.link == LinkKind::Symbolic
                               ? Json(nullptr)
                               : Json(verdict.outputSize)},
            {"expectedSize", verdict.expectedSize},
            {"reason", verdict.reason.empty() ? Json(nullptr) : Json(verdict.reason)},
            {"otherPage", verdict.otherRow ? Json(*verdict.otherRow + 1) : Json(nullptr)},
            {"link", link ? Json(link) : Json(nullptr)},
            {"linkTarget", verdict.link == LinkKind::Symbolic ? Json(verdict.linkTarget) : Json(nullptr)},
            {"preflight", PreflightJson(verdict.preflight)}};
}

void RequireFolderAndPrefix(const CFoliotagDoc& doc, const std::string& plan, bool folderGiven, bool prefixGiven)
{
    // The messages name where the faulty value came from, the option or the plan, so that the user
    // knows which one to correct.
    const std::string folderFrom = folderGiven ? "--folder" : plan + ": the plan's output folder";
    const std::string prefixFrom = prefixGiven ? "--prefix" : plan + ": the plan's file-name prefix";
    if (FolderFault(doc.m_outputFolder) != OutputNameFault::None)
        throw CliExit(kExitBadInput, folderFrom + " names no folder; name the folder to check with --folder");
    if (PrefixFault(doc.m_filePrefix) != OutputNameFault::None)
        throw CliExit(kExitBadInput, prefixFrom + " \"" + ShownText(doc.m_filePrefix) +
                                         "\" is not the front of a file name; give the one the run used with "
                                         "--prefix");
    // Reached only once the folder's name has passed its own check above. stat follows symbolic
    // links, so a link to a folder is accepted.
    struct stat st {};
    if (::stat((doc.m_outputFolder + "/").c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        throw CliExit(kExitBadInput, doc.m_outputFolder + ": the output folder does not exist or is not a folder; " +
                                         "name the folder to check with --folder");
}

} // namespace

void AddVerifyCommand(CLI::App& app)
{
    struct Options {
        std::string plan;
        std::optional<std::string> folder;
        std::optional<std::string> prefix;
        unsigned jobs = DefaultJobs();
        bool json = false;
        bool quiet = false;
        std::vector<std::string> maps;
    };
    // The parser keeps references to these members and runs the callback after this function has
    // returned. The callback's copy of the pointer keeps them alive until then.
    auto options = std::make_shared<Options>();
    CLI::App* command =
        app.add_subcommand("verify", "Check that every page's output is exactly what a run would write now");
    command->footer(
        "For every page with a file, <folder>/<prefix><NNN>.eps is compared byte for byte with what `run` would "
        "write: the source stamped with its number by the run's own code, or an untouched copy of a page that "
        "carries none. Each page gets a verdict: ok, missing, unnumbered (the source's bytes where a number is "
        "due), stale (written before the source or the settings changed: the number lies elsewhere or is "
        "another), damaged (other bytes differ, the number's own among them; where they first differ is told, "
        "in the number's region and outside it), unverified (what a run writes could not be worked out, or a "
        "file could not be read), misplaced (exactly what a run writes for another page, named in "
        "\"otherPage\") or linked (a symbolic link, or a file sharing its data with another name, as \"link\" "
        "says; a run puts a file of its own there). Nothing is written. The exit status is 0 only when every "
        "page is ok, 1 otherwise. The pages' preflight warnings (see foliotag preflight) go to stderr, "
        "and into each page's \"preflight\" with --json; they do not change the exit status.");
    AddPlanOption(*command, options->plan);
    command->add_option("--folder", options->folder, "The folder to check (default: the plan's output folder)");
    command->add_option("--prefix", options->prefix, "File-name prefix the run used (default: the plan's)");
    // The range includes both ends, so at least one job is always asked for.
    command->add_option("--jobs", options->jobs, "Pages checked at once (default: the CPUs this process may use)")
        ->check(WholeNumber())
        ->check(CLI::Range(1u, 1024u));
    AddJsonFlag(*command, options->json, "Print the verdicts as a JSON object instead of one line per page");
    command->add_flag("-q,--quiet", options->quiet, "No summary line at the end");
    AddMapOption(*command, options->maps);
    command->callback([options] {
        ScriptedHost host = MakeCliHost();
        const auto doc = LoadPlan(host, options->plan, PathMappingsFor(options->maps));
        PrepareRun(*doc);
        // The options replace the plan's values in the loaded document only, which this command
        // does not save. An empty --folder stays empty, so that RequireFolderAndPrefix judges what
        // was typed and not what AbsolutePath would make of it.
        if (options->folder)
            doc->m_outputFolder = options->folder->empty() ? *options->folder : AbsolutePath(*options->folder);
        if (options->prefix)
            doc->m_filePrefix = ReadBackForm(*options->prefix); // as the run takes it
        // Must follow the two overrides, since it checks the values in the document; the two flags
        // only choose the wording of its messages.
        RequireFolderAndPrefix(*doc, options->plan, options->folder.has_value(), options->prefix.has_value());

        // Only pages with a source file count. This total sizes the progress line and is also what
        // the number of ok verdicts must reach for exit status 0.
        std::size_t total = 0;
        for (std::uint32_t i = 0; i < doc->m_pageCount; ++i)
            total += HasSourceFile(*doc, static_cast<int>(i)) ? 1 : 0;
        ProgressLine progress(total);
        std::size_t done = 0;
        // Indexed by the verdict's numeric value, both when counting and when the names are listed
        // below, so the values of Verdict must run from 0 to kVerdictCount - 1.
        VerdictCounts counts{};
        const auto out = MakeFormatter(options->json);
        out->Field("folder", doc->m_outputFolder);
        out->Field("prefix", doc->m_filePrefix);
        out->BeginList("pages");
        // Changes counts, done and the formatter without a lock, so it relies on being called for
        // one verdict at a time, however many jobs are checking pages.
        VerifyPages(*doc, doc->m_outputFolder, options->jobs, [&](const PageVerdict& verdict) {
            ++counts[static_cast<std::size_t>(verdict.verdict)];
            // The progress line is taken away before anything is printed and drawn again after the
            // notes, so that the two do not run into each other on a terminal.
            progress.Clear();
            out->Item(
                [&] {
                    // File names pass through ShownText and the verdict's text through OneLine, as
                    // a line break in the message would break the rule of one line a page.
                    return "page " + std::to_string(verdict.row + 1) + ": " + VerdictName(verdict.verdict) + ": " +
                           ShownText(verdict.output) + ": " + OneLine(VerdictText(verdict));
                },
                MembersOf(VerdictJson(verdict)));
            // Beside the verdicts, which stay one line a page.
            for (const std::string& line : PreflightLines(verdict.row, verdict.preflight))
                out->Note(line);
            progress.Show(++done, ShownText(verdict.output));
        });
        progress.Clear();
        out->EndList();
        // Each verdict gets a key even when its count is 0, so a reader of the JSON need not test
        // for absent ones.
        Json summary = Json::object();
        for (std::size_t k = 0; k < kVerdictCount; ++k)
            summary[VerdictName(static_cast<Verdict>(k))] = counts[k];
        out->Field("summary", summary);
        out->Finish();

        // Goes to stderr, so the output on stdout stays a single JSON object with --json.
        if (!options->quiet) {
            std::string line = std::to_string(total) + (total == 1 ? " page" : " pages") + ":";
            // The counts follow the order of Verdict's values: the first comes after a space, the
            // later ones after a comma.
            for (std::size_t k = 0; k < kVerdictCount; ++k)
                line += (k == 0 ? " " : ", ") + std::to_string(counts[k]) + " " + VerdictName(static_cast<Verdict>(k));
            std::cerr << "foliotag: " << line << '\n';
        }
        // Thrown after Finish, so the output is complete even when the check fails. Comparing with
        // total also fails the check if a page never got a verdict, while a plan without any page
        // file compares 0 with 0 and succeeds.
        if (counts[static_cast<std::size_t>(Verdict::Ok)] != total)
            throw CliExit(kExitPageMessage);
    });
}
