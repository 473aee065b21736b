// SPDX-License-Identifier: MIT
#pragma once

#include "framework/LogFont.h"
#include "framework/PageMessage.h"

#include <cstddef>
#include <functional>
#include <stop_token>
#include <string>
#include <vector>

class CDialog;

// How the person closed a message of a run: OK, or the button that keeps the rest of the
// run's messages for one list at its end.
enum class MessageAnswer { Ok, ShowRestTogether };

struct FileDialogOptions {
    bool open = true;   // open form, else save form
    std::string filter; // framework notation: "EPS Files|*.eps||"
    bool allowMultiSelect = false;
    std::size_t selectionBufferBytes = 0; // room the caller gives the chosen names (0: one path)
};

// Everything the core asks of the person at the screen: message boxes, the common dialogs,
// running its dialogs modally and showing modeless ones. The Qt application and the scripted
// host of tests and the command line implement it.
class Host {
public:
    virtual ~Host() = default;

    // A modal box with the text and an OK button.
    virtual void MessageBox(const std::string& text) = 0;

    // A modal box with the text and the buttons Yes and No; true for Yes.
    virtual bool AskYesNo(const std::string& text) = 0;

    // AskYesNo with a check box "このプランでは次から確認しない", whose state goes into
    // dontAskAgain. This host has no check box: it stays false.
    virtual bool AskYesNoOrStopAsking(const std::string& text, bool& dontAskAgain)
    {
        dontAskAgain = false;
        return AskYesNo(text);
    }

    // A modal box that tells how something went, with an OK button; no failure.
    virtual void Inform(const std::string& text) { MessageBox(text); }
    // How a longer operation ended, as Inform tells it, with the warning's icon instead when
    // something in it went wrong.
    virtual void InformOutcome(const std::string& text, bool allWell)
    {
        (void)allWell;
        Inform(text);
    }

    // A message of a run: a modal box with its text (and reason, PageMessageBoxText), an OK
    // button and "以降はまとめて表示".
    virtual MessageAnswer RunMessageBox(const PageMessage& message)
    {
        MessageBox(PageMessageBoxText(message));
        return MessageAnswer::Ok;
    }
    // Whether a run shows each page's message in a box of its own as it comes (RunMessageBox),
    // rather than all of them together in the list at its end. This host shows each.
    virtual bool BoxPerPageMessage() { return true; }
    // The messages of a run shown together at its end, in page order, to be read, copied or saved.
    virtual void ShowMessageList(const std::vector<PageMessage>&) {}

    // Runs the dialog: controls filled from its members, OK exchanges them back (a failure
    // shows its message and keeps the dialog open). Returns IDOK or IDCANCEL.
    virtual int DoModal(CDialog& dialog) = 0;

    // Modeless dialogs: shown, refreshed from their members on request, destroyed by their creator.
    virtual void CreateModeless(CDialog& dialog) = 0;
    virtual void UpdateModeless(CDialog& dialog) = 0;
    virtual void DestroyModeless(CDialog& dialog) = 0;

    // Runs work on a thread of its own while the modeless dialog is shown in front of every
    // window (which take no input meanwhile); its Cancel button, Escape and close box ask
    // stop.request_stop(), and the dialog stays until work has returned. Returns then, throwing
    // what work threw. When the system cannot start the thread, work is not run: the dialog is
    // closed and a Resource CException thrown. This host runs work on the calling thread.
    virtual void RunBeside(CDialog& dialog, std::stop_source& stop, const std::function<void()>& work)
    {
        (void)stop;
        CreateModeless(dialog);
        try {
            work();
        } catch (...) {
            DestroyModeless(dialog);
            throw;
        }
        DestroyModeless(dialog);
    }
    // Calls call on the thread the dialogs live on, the caller waiting until it has returned (and
    // getting what it threw): work run by RunBeside reaches the person only through here.
    virtual void OnScreen(const std::function<void()>& call) { call(); }

    // The chosen full paths; false when the user cancelled.
    virtual bool FileDialog(const FileDialogOptions& options, std::vector<std::string>& paths) = 0;

    // Starts from font; on OK, font as edited and the size in tenths of a point.
    virtual bool FontDialog(LogFont& font, int& pointSizeTenths) = 0;

    // A folder with a file-system path; the chooser starts at path when that is a folder.
    // path is untouched when cancelled.
    virtual bool BrowseForFolder(const std::string& title, std::string& path) = 0;
};
