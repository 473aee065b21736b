// SPDX-License-Identifier: MIT
#include "framework/CDocument.h"

#include "framework/Archive.h"
#include "framework/AtomicFile.h"
#include "framework/CException.h"
#include "framework/Host.h"
#include "framework/ShownText.h"

#include <algorithm>

std::string CDocument::GetTitle() const
{
    if (m_pathName.empty())
        return "Untitled";
    const auto slash = m_pathName.find_last_of('/');
    return slash == std::string::npos ? m_pathName : m_pathName.substr(slash + 1);
}

void CDocument::AddView(CView* view)
{
    if (std::find(m_views.begin(), m_views.end(), view) == m_views.end())
        m_views.push_back(view);
}

void CDocument::RemoveView(CView* view)
{
    m_views.erase(std::remove(m_views.begin(), m_views.end(), view), m_views.end());
}

void CDocument::UpdateAllViews(CView* sender, long hint, void* hintObject)
{
    for (CView* view : std::vector<CView*>(m_views))
        if (view != sender)
            view->OnUpdate(sender, hint, hintObject);
}

void CDocument::SetModifiedFlag(bool modified)
{
    if (modified != m_modified) {
        m_modified = modified;
        if (m_modifiedObserver)
            m_modifiedObserver(modified);
    }
    if (!modified)
        return;
    ++m_changeCount;
    for (CView* view : std::vector<CView*>(m_views))
        view->OnDocumentChanged();
}

bool CDocument::OnNewDocument()
{
    m_pathName.clear();
    SetModifiedFlag(false);
    return true;
}

void CDocument::HoldFileLock(FileLock lock)
{
    m_lock = std::move(lock);
}

void CDocument::OnOpenDocument(const std::string& path)
{
    std::string bytes = ReadWholeFile(path, StoredFileBound());
    if (!bytes.empty()) {
        CArchive archive(bytes, path);
        Serialize(archive);
    }
    m_pathName = path;
    SetModifiedFlag(false);
    RememberFile(path, std::move(bytes));
}

void CDocument::RememberFile(const std::string& path, std::string bytes)
{
    FileIdentity identity;
    m_fileIdentity = IdentityOf(path, identity) ? std::optional<FileIdentity>(identity) : std::nullopt;
    m_fileBytes = std::move(bytes);
}

bool CDocument::ChangedOnDisk(const std::string& path, std::string& now) const
{
    FileIdentity identity;
    if (!m_fileBytes || !IdentityOf(path, identity))
        return false;
    if (path != m_pathName && identity != m_fileIdentity)
        return false; // another file, which a save under a new name replaces as asked
    try {
        now = ReadWholeFile(path, StoredFileBound());
    } catch (const CException&) {
        return false; // what cannot be read cannot be compared; the save reports its own failures
    }
    // The bytes, not the times: a change within one tick of the clock is a change too.
    return now != *m_fileBytes;
}

bool CDocument::ChangedOnDisk() const
{
    std::string now;
    return !m_pathName.empty() && ChangedOnDisk(m_pathName, now);
}

bool CDocument::OnSaveDocument(const std::string& path)
{
    CArchive archive;
    Serialize(archive);

    std::optional<std::string> accepted; // the other program's file the user agreed to replace
    for (;;) {
        // Nothing is lost when the file already holds what this save writes.
        std::string now;
        if (ChangedOnDisk(path, now) && now != archive.Buffer() && (!accepted || now != *accepted)) {
            if (!m_host.AskYesNo(ChangedOnDiskQuestion(path)))
                return false;
            accepted = now;
        }
        // Written under the file's lock, and only over the file as it was when that was settled.
        FileLock own;
        if (!m_lock.Held() || m_lock.Path() != path)
            own = FileLock(path);
        std::string locked;
        if (ChangedOnDisk(path, locked) && locked != archive.Buffer() && (!accepted || locked != *accepted))
            continue;
        WriteFileAtomically(path, archive.Buffer());
        break;
    }
    m_pathName = path;
    SetModifiedFlag(false);
    RememberFile(path, archive.Buffer());
    // The locked file has just been replaced; whoever waits for it goes on with the new one.
    m_lock.Release();
    return true;
}

std::string ChangedOnDiskQuestion(const std::string& path)
{
    return ShownText(path) +
           "\n\nこのファイルは、開いた後または保存した後に、ほかのプログラムによって変更されています。\n"
           "上書きしますか?";
}
