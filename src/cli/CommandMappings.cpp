// SPDX-License-Identifier: MIT
#include "CommandMappings.h"
#include "CliExit.h"

#include "framework/ShownText.h"
#include "plan/CFoliotagDoc.h"
#include "plan/PlanPaths.h"
#include "settings/PathMappingFile.h"

// Gathers a command's path mappings into one list, and separately lists the plan's paths that have
// a problem to report. The --map values are parsed before the configuration files are read, so a
// bad value is reported ahead of a bad configuration line, and a fault in either ends the command.
std::vector<PathMapping> PathMappingsFor(const std::vector<std::string>& maps)
{
    std::vector<PathMapping> mappings = CommandLineMappings(maps);
    LoadedMappings configured = ConfiguredPathMappings();
    if (!configured.faults.empty())
        throw CliExit(kExitBadInput, configured.faults.front() + "; correct the line or remove it");
    mappings.insert(mappings.end(), configured.mappings.begin(), configured.mappings.end());
    return mappings;
}

std::vector<PathMapping> CommandLineMappings(const std::vector<std::string>& maps)
{
    std::vector<PathMapping> mappings;
    for (const std::string& text : maps) {
        MappingProblem problem;
        auto mapping = ParsePathMapping(text, problem);
        // The first unreadable value throws, so a partial list is never returned.
        if (!mapping)
            throw CliExit(kExitBadInput, "--map: " + problem.english);
        mapping->origin = "--map";
        mappings.push_back(*std::move(mapping));
    }
    return mappings;
}

std::vector<std::string> PathNotes(const CFoliotagDoc& doc)
{
    std::vector<std::string> notes;
    // A folder of exactly "c:" adds no line, even when OutputFolderNote returns text for it.
    if (const std::string note = OutputFolderNote(doc.m_outputFolder); !note.empty() && doc.m_outputFolder != "c:")
        notes.push_back(note);
    for (std::uint32_t i = 0; i < doc.m_pageCount; ++i) {
        // Rows count from 0 but notes from 1: m_pages[0] is reported as "page 1".
        const PageRecord& page = *doc.m_pages[i];
        if (!page.m_pathNote.empty())
            notes.push_back("page " + std::to_string(i + 1) + ": " + ShownText(page.m_sourcePath) + ": " +
                            page.m_pathNote);
    }
    return notes;
}
