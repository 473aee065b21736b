// SPDX-License-Identifier: MIT
#include "framework/CException.h"
#include "framework/Host.h"
#include "plan/CFoliotagDoc.h"
#include "settings/EditSettings.h"
#include "settings/SettingsFile.h"
#include "settings/SettingsPath.h"

// Links the plan's numbering settings to their dialogs and to settings files. Dialog edits mark
// the document modified only when they report a change, while a completed load always does.
// Loading and exporting both use m_numbering together with m_faceNameAsRead, so the two must stay
// in step.
void CFoliotagDoc::EditPlacement()
{
    if (::EditPlacement(GetHost(), m_numbering, m_pageCount))
        SetModifiedFlag(true);
}

void CFoliotagDoc::EditFont()
{
    // The leading :: is required: without it the name finds this member, which takes no arguments.
    if (::EditFont(GetHost(), m_numbering))
        SetModifiedFlag(true);
}

std::vector<SettingsNote> CFoliotagDoc::LoadSettings(const std::string& path)
{
    // If this throws, the modified flag is not set here and the exception goes to the caller.
    std::vector<SettingsNote> notes = ReadSettingsFile(path, m_numbering, m_faceNameAsRead);
    SetModifiedFlag(true);
    return notes;
}

void CFoliotagDoc::LoadSettingsAndTell(const std::string& path)
{
    const std::vector<SettingsNote> notes = LoadSettings(path);
    // No notes means nothing to report, so no message appears.
    if (notes.empty())
        return;
    std::string text = "設定ファイル " + path + " を読み込みました。次の項目はそのままでは読めませんでした:";
    for (const SettingsNote& note : notes)
        text += "\n" + note.japanese;
    GetHost().MessageBox(text);
}

void CFoliotagDoc::WriteSettings(const std::string& path) const
{
    try {
        WriteSettingsFile(path, m_numbering, m_faceNameAsRead);
    } catch (const CException&) {
        // The export simply ends; the file is as it was.
    }
}

void CFoliotagDoc::ExportSettings()
{
    FileDialogOptions options;
    options.open = false;
    // Settings files have always been offered as Vozoru files.
    options.filter = "Vozoru Files|*.non||";
    std::vector<std::string> chosen;
    if (!GetHost().FileDialog(options, chosen) || chosen.empty())
        return;
    // WriteSettings swallows a CException, so a failed export ends here without a message.
    WriteSettings(WithSettingsExtension(chosen.front()));
}
