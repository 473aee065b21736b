// SPDX-License-Identifier: MIT
#include "PlanAccess.h"
#include "CliExit.h"

#include "framework/CException.h"
#include "plan/CFoliotagDoc.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>

// Opens, locks and saves plan files for the commands, and turns failures into a CliExit whose
// message names the file. A command that changes a plan calls LoadPlanToChange, edits the document
// and hands it to SavePlan; one that only reads calls LoadPlan, which asks for no lock here. The
// lock is taken before the read, since in the other order another program could change the file
// between the two. The document then owns the lock.
std::unique_ptr<CFoliotagDoc> LoadPlanToChange(Host& host, const std::string& path,
                                               const std::vector<PathMapping>& mappings)
{
    FileLock lock = LockPlan(path);
    auto doc = LoadPlan(host, path, mappings);
    doc->HoldFileLock(std::move(lock));
    return doc;
}

FileLock LockPlan(const std::string& path)
{
    try {
        return FileLock(path);
    } catch (const CException& error) {
        throw CliExit(error.Kind(), error.what());
    }
}

std::unique_ptr<CFoliotagDoc> LoadPlan(Host& host, const std::string& path, const std::vector<PathMapping>& mappings)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        // errno is copied at once, because building the message strings may change it.
        const int error = errno;
        if (error == ENOENT)
            throw CliExit(kExitBadInput, path + ": no such plan file (make one with \"foliotag new\")");
        throw CliExit(kExitBadInput, path + ": cannot open the plan: " + std::strerror(error));
    }
    if (S_ISDIR(st.st_mode))
        throw CliExit(kExitBadInput, path + ": is a folder, not a plan file");

    auto doc = std::make_unique<CFoliotagDoc>(host);
    // Set before OnOpenDocument, which needs the mappings to find the pages' files while it opens
    // the plan.
    doc->m_pathMappings = mappings;
    try {
        doc->OnOpenDocument(path);
    } catch (const CException& error) {
        throw CliExit(error.Kind(), NamingFile(error, path));
    }
    return doc;
}

void SavePlan(CFoliotagDoc& doc, const std::string& path)
{
    try {
        if (!doc.OnSaveDocument(path))
            throw CliExit(kExitBadInput, path + ": another program changed the plan after it was read here; nothing "
                                                "was saved, run the command again");
    } catch (const CException& error) {
        throw CliExit(error.Kind(), NamingFile(error, path));
    }
}

int RowOfPage(const CFoliotagDoc& doc, const std::string& planPath, long long page)
{
    // The comparison is made in long long, before the cast: page 4294967297 is refused here, where
    // narrowing it first could have turned it into page 1. A plan with no pages lets no number
    // through.
    if (page >= 1 && page <= static_cast<long long>(doc.m_pageCount))
        return static_cast<int>(page - 1);
    const std::string range =
        doc.m_pageCount == 0 ? std::string("it has no pages") : "its pages are 1 to " + std::to_string(doc.m_pageCount);
    throw CliExit(kExitBadInput, planPath + ": there is no page " + std::to_string(page) + "; " + range);
}

std::string AbsolutePath(const std::string& path)
{
    // lexically_normal works on the text alone and follows no links: with /a/b as the current
    // folder, ../c/./p.eps becomes /a/c/p.eps.
    return std::filesystem::absolute(std::filesystem::path(path)).lexically_normal().string();
}
