// SPDX-License-Identifier: MIT
#pragma once

#include <string>

// The folder one render of Ghostscript may write in: new, empty, reachable by this user only,
// gone with this object and everything the program left in it (links are removed, never
// followed). Its name carries the id of the process that made it, so that a later proof can
// tell the folders of proofs that were killed from those of proofs still running.
class RenderFolder {
public:
    explicit RenderFolder(const std::string& base);
    ~RenderFolder();
    RenderFolder(const RenderFolder&) = delete;
    RenderFolder& operator=(const RenderFolder&) = delete;

    bool Made() const { return !m_path.empty(); }
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

// Removes the render folders in base that were made by processes of this user that are gone;
// never one of a process still running, nor another user's, nor anything else of that name.
void RemoveAbandonedRenderFolders(const std::string& base);
