// SPDX-License-Identifier: MIT
#include "framework/CDocument.h"

#include "framework/Archive.h"
#include "framework/AtomicFile.h"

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

bool CDocument::OnNewDocument()
{
    m_pathName.clear();
    m_modified = false;
    return true;
}

void CDocument::OnOpenDocument(const std::string& path)
{
    const std::string bytes = ReadWholeFile(path);
    if (!bytes.empty()) {
        CArchive archive(bytes, path);
        Serialize(archive);
    }
    m_pathName = path;
    m_modified = false;
}

void CDocument::OnSaveDocument(const std::string& path)
{
    CArchive archive;
    Serialize(archive);
    WriteFileAtomically(path, archive.Buffer());
    m_pathName = path;
    m_modified = false;
}
