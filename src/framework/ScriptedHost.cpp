// SPDX-License-Identifier: MIT
#include "framework/ScriptedHost.h"

// Answers dialogs, messages and choosers from queues filled beforehand and records what was shown
// and asked. Each answering method takes the front entry of its queue; an empty queue gives OK for
// a run's message, no for a question and a cancel for dialogs and choosers. Dialogs exchange their
// data with a ControlTexts, which lives only for the one call. RunBeside lends its stop source to
// UpdateModeless through m_besideStop, so that a scripted Cancel can fall at a chosen refresh.
std::string ControlTexts::GetText(int id) const
{
    const auto it = texts.find(id);
    return it == texts.end() ? std::string() : it->second;
}

void ControlTexts::SetText(int id, const std::string& text)
{
    texts[id] = text;
}

int ControlTexts::GetCurSel(int id) const
{
    const auto it = selections.find(id);
    // An id that was never set gives -1, since index 0 is a real choice.
    return it == selections.end() ? -1 : it->second;
}

void ControlTexts::SetCurSel(int id, int index)
{
    selections[id] = index;
}

void ControlTexts::SetProgress(int id, int position, int total)
{
    // Position 3 of 10 is kept as "3 / 10" in the map SetText uses, so it replaces a text of the
    // same id and GetText reads it back.
    texts[id] = std::to_string(position) + " / " + std::to_string(total);
}

MessageAnswer ScriptedHost::RunMessageBox(const PageMessage& message)
{
    runMessages.push_back(message);
    // Going through MessageBox puts the text in messages and calls onMessage before an answer is
    // taken.
    MessageBox(message.text);
    if (runMessageAnswers.empty())
        return MessageAnswer::Ok;
    const MessageAnswer answer = runMessageAnswers.front();
    runMessageAnswers.pop_front();
    return answer;
}

void ScriptedHost::ShowMessageList(const std::vector<PageMessage>& list)
{
    messageLists.push_back(list);
}

void ScriptedHost::MessageBox(const std::string& text)
{
    messages.push_back(text);
    if (onMessage)
        onMessage(text);
}

bool ScriptedHost::AskYesNo(const std::string& text)
{
    questions.push_back(text);
    if (answers.empty())
        return false;
    const bool yes = answers.front();
    answers.pop_front();
    return yes;
}

int ScriptedHost::DoModal(CDialog& dialog)
{
    ControlTexts controls;
    dialog.OnInitDialog(controls);
    DialogRecord record;
    record.templateId = dialog.Template().id;
    // Copied before a script touches the controls, so the record holds what the dialog itself put
    // there.
    record.openingTexts = controls.texts;
    record.openingSelections = controls.selections;
    record.initialFocus = dialog.InitialFocus();

    // Each pass uses up one script. The controls outlive a refused OK, so the next script needs to
    // hold only what it changes.
    for (;;) {
        if (dialogs.empty()) {
            record.result = IDCANCEL;
            break;
        }
        // Copied and removed before a button is pressed: the handler is given this host, and a
        // dialog it opens takes its script from the same queue.
        DialogScript script = dialogs.front();
        dialogs.pop_front();
        for (const auto& [id, text] : script.texts)
            controls.SetText(id, text);
        for (const auto& [id, index] : script.selections)
            controls.SetCurSel(id, index);
        for (int button : script.pressBefore)
            dialog.OnCommand(button, controls, *this);
        if (script.button != IDOK) {
            record.result = IDCANCEL;
            break;
        }
        // A failure keeps the dialog open; if the queue is empty by then, the next pass ends it as
        // cancelled.
        if (const auto failure = dialog.OnOK(controls)) {
            record.validationMessages.push_back(failure->message);
            continue;
        }
        record.result = IDOK;
        break;
    }
    // Added on closing, so a dialog opened by one of the buttons stands before its opener.
    records.push_back(record);
    return record.result;
}

void ScriptedHost::CreateModeless(CDialog& dialog)
{
    ++modelessCreated;
    ControlTexts controls;
    dialog.OnInitDialog(controls);
}

void ScriptedHost::UpdateModeless(CDialog& dialog)
{
    ControlTexts controls;
    dialog.UpdateData(controls, false);
    modelessUpdates.push_back(controls.texts);
    // The count includes this refresh and runs over the host's whole life, not from the start of
    // one RunBeside.
    if (m_besideStop && cancelAtUpdate && modelessUpdates.size() == *cancelAtUpdate)
        m_besideStop->request_stop();
}

void ScriptedHost::Inform(const std::string& text)
{
    informed.push_back(text);
}

void ScriptedHost::RunBeside(CDialog& dialog, std::stop_source& stop, const std::function<void()>& work)
{
    m_besideStop = &stop;
    struct Forget {
        std::stop_source*& stop;
        // Clears the pointer also when work throws, so that no later refresh reaches a stop source
        // that is gone.
        ~Forget() { stop = nullptr; }
    } forget{m_besideStop};
    // An unset cancelAtUpdate does not equal 0, so nothing is stopped then.
    if (cancelAtUpdate == std::size_t{0})
        stop.request_stop();
    Host::RunBeside(dialog, stop, work);
}

void ScriptedHost::DestroyModeless(CDialog&)
{
    ++modelessDestroyed;
}

bool ScriptedHost::FileDialog(const FileDialogOptions& options, std::vector<std::string>& paths)
{
    fileDialogRequests.push_back(options);
    // An entry without a value is one cancelled chooser and is used up; paths stays as the caller
    // gave it.
    if (fileDialogs.empty() || !fileDialogs.front()) {
        if (!fileDialogs.empty())
            fileDialogs.pop_front();
        return false;
    }
    paths = *fileDialogs.front();
    fileDialogs.pop_front();
    return true;
}

bool ScriptedHost::FontDialog(LogFont& font, int& pointSizeTenths)
{
    if (fontDialogs.empty() || !fontDialogs.front()) {
        if (!fontDialogs.empty())
            fontDialogs.pop_front();
        return false;
    }
    font = fontDialogs.front()->first;
    pointSizeTenths = fontDialogs.front()->second;
    fontDialogs.pop_front();
    return true;
}

bool ScriptedHost::BrowseForFolder(const std::string& title, std::string& path)
{
    folderTitles.push_back(title);
    // path is both start and result, so the start is noted before the choice overwrites it.
    folderStarts.push_back(path);
    if (folders.empty() || !folders.front()) {
        if (!folders.empty())
            folders.pop_front();
        return false;
    }
    path = *folders.front();
    folders.pop_front();
    return true;
}
