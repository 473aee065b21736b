// SPDX-License-Identifier: MIT
#pragma once

#include "framework/AtomicFile.h"
#include "framework/FileLock.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class CArchive;
class CDocument;
class Host;

// A view shows one document and is refreshed through the document's UpdateAllViews.
class CView {
public:
    virtual ~CView() = default;
    virtual void OnUpdate(CView* sender, long hint, void* hintObject) = 0;
    // The document changed (an edit marked it modified): what the view shows of it is redrawn.
    // A view that keeps no state of its own across a refresh has nothing more to do than OnUpdate.
    virtual void OnDocumentChanged() { OnUpdate(nullptr, 0, nullptr); }
};

// The document part of the framework: the modified flag, the path name, the views, and the
// life cycle of New, Open and Save. Dialogs the document opens go through its Host.
class CDocument {
public:
    explicit CDocument(Host& host) : m_host(host) {}
    virtual ~CDocument() = default;
    CDocument(const CDocument&) = delete;
    CDocument& operator=(const CDocument&) = delete;

    bool IsModified() const { return m_modified; }
    // true is the document's change signal: every edit calls it once it is whole, and every view
    // is told (OnDocumentChanged), whether or not the document was marked modified before.
    void SetModifiedFlag(bool modified = true);
    // How many changes were signalled since the document was made; an edit that moved it changed
    // the document.
    std::uint64_t ChangeCount() const { return m_changeCount; }
    // Called with the new value whenever the flag changes, by an edit, a save, an open or a new
    // document, so that the windows showing the changed mark need not ask after every command.
    void SetModifiedObserver(std::function<void(bool)> observer) { m_modifiedObserver = std::move(observer); }

    const std::string& GetPathName() const { return m_pathName; }
    void SetPathName(std::string path) { m_pathName = std::move(path); }
    // The file name of the path, or "Untitled" for a document never saved.
    std::string GetTitle() const;

    void AddView(CView* view);
    void RemoveView(CView* view);
    const std::vector<CView*>& Views() const { return m_views; }
    void UpdateAllViews(CView* sender, long hint = 0, void* hintObject = nullptr);

    Host& GetHost() const { return m_host; }

    // The framework's own new-document step: empties the path and clears the modified flag.
    virtual bool OnNewDocument();
    virtual void Serialize(CArchive& archive) = 0;
    // The kind of the document's file and its largest size: Open refuses a larger file unread.
    virtual FileBound StoredFileBound() const { return {}; }

    // Open: Serialize in loading mode over the whole file (not called for a 0-byte file), then
    // the flag is cleared and the path set. Throws CException naming the file; call it on a
    // freshly constructed document and discard the document when it throws.
    void OnOpenDocument(const std::string& path);
    // Save: Serialize in storing mode, written atomically under the file's lock; on success the
    // flag is cleared, the path set and the bytes written remembered. When the file was changed
    // by someone else since it was opened or saved here, the Host is asked whether to replace it;
    // false when the answer was no (nothing written, the flag kept). Throws CException naming the
    // file; the old file and the flag stay as they were.
    bool OnSaveDocument(const std::string& path);

    // Whether the file at the document's path no longer holds the bytes it was opened with or
    // last saved with here (another program saved it, or changed it in place).
    bool ChangedOnDisk() const;

    // Keeps the lock of the file until the next save, which then writes under it instead of
    // locking the file itself: a read, a change and a save are not interleaved with another
    // program's (FileLock).
    void HoldFileLock(FileLock lock);

private:
    // The bytes now at path in now when they are not those this document read or wrote there.
    bool ChangedOnDisk(const std::string& path, std::string& now) const;
    void RememberFile(const std::string& path, std::string bytes);

    Host& m_host;
    bool m_modified = false;
    std::uint64_t m_changeCount = 0;
    std::function<void(bool)> m_modifiedObserver;
    std::string m_pathName;
    std::vector<CView*> m_views;
    std::optional<FileIdentity> m_fileIdentity;
    std::optional<std::string> m_fileBytes; // as last read from or written to the file
    FileLock m_lock;
};

// The question of a save over a file that was changed on disk since it was opened or saved.
std::string ChangedOnDiskQuestion(const std::string& path);
