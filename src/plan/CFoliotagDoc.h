// SPDX-License-Identifier: MIT
#pragma once

#include "eps/PageRecord.h"
#include "framework/CDocument.h"
#include "framework/LogFont.h"
#include "framework/PathMapping.h"
#include "settings/NumberingSettings.h"
#include "settings/SettingsFile.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CArchive;

// What the plan file's options block held that this version does not know, written back
// unchanged: the version the block was read with (0: no block), the bytes after the fields
// known here (a later version's fields, or trailing fields of a known one), flag bits not
// known here, and an alignment not known here (kept while the alignment is still left).
struct PlanOptionsKept {
    std::uint32_t version = 0;
    std::string tail;
    std::uint8_t flagBits = 0;
    std::optional<std::int32_t> align;

    bool Empty() const { return tail.empty() && flagBits == 0 && !align; }
};

// What a plan-editing dialog did: the plan changed (the views redraw), or it was cancelled.
enum class EditResult { Changed = 1, Cancelled = 2 };

// The page plan: 999 owning page slots, the page count, the numbering settings and the output
// folder and prefix. Its members are defined in plan/ only, in CFoliotagDoc.cpp and one file a
// subject, CFoliotagDoc_<subject>.cpp (analysis, editing, file, settings);
// what works on a plan from a higher layer takes it as an argument (the run: numbering/Run.h).
// Every row argument is a 0-based slot index below the page count.
class CFoliotagDoc : public CDocument {
public:
    static constexpr std::uint32_t kMaxPages = 999;
    static constexpr std::uint32_t kMinNewPages = 4;

    // Takes its numbering defaults through LoadSettings("").
    explicit CFoliotagDoc(Host& host);
    ~CFoliotagDoc() override;

    // A plan file: at most kLargestPlanBytes (plan/PlanSize.h).
    FileBound StoredFileBound() const override;

    std::array<std::unique_ptr<PageRecord>, kMaxPages> m_pages;
    std::uint32_t m_pageCount = 0;
    // Placement, halo, font and the options beyond them; what the stamp and the run read.
    NumberingSettings m_numbering;
    std::string m_filePrefix;
    std::string m_outputFolder;
    // The plan file's bytes of the folder, the prefix and the face name, as for the pages'
    // texts (PageRecord).
    TextAsRead m_outputFolderAsRead;
    TextAsRead m_filePrefixAsRead;
    TextAsRead m_faceNameAsRead;
    PlanOptionsKept m_optionsKept;
    // Where the Windows paths of a plan made on Windows are found here; set before the plan is
    // read (PlanPaths.h). Never stored.
    std::vector<PathMapping> m_pathMappings;
    // The person said a run may replace the outputs already in the folder without asking, for
    // as long as the plan is open. Never stored.
    bool m_replaceOutputsWithoutAsking = false;

    // Plan editing. The dialog operations say whether the plan changed or the dialog was cancelled.
    bool OnNewDocument() override;
    // A new plan of pageCount pages (4 to 999) with the cover labels, without a dialog.
    void SetUpPages(std::uint32_t pageCount);
    EditResult AssignSourceFiles(int row);
    // The files of AssignSourceFiles (or dropped on row): set from row on, a message saying how
    // many were left out past the last page, the plan marked changed.
    EditResult AssignChosenFiles(int row, const std::vector<std::string>& chosen);
    // The file part of AssignSourceFiles: sorted into byte order, set from row on, analysed.
    // Returns how many files were left out because the pages ran out. A file whose name the
    // plan cannot store apart from another file's (TwinSiblings) throws CException naming them
    // before anything changes.
    std::size_t AssignPaths(int row, const std::vector<std::string>& chosen);
    EditResult EditComment(int row);
    EditResult ClearRow(int row);
    // "ノンブルなし" switched on or off for row, the plan marked changed.
    EditResult ToggleUnnumbered(int row);
    // "ノンブルなし" on the four covers (the first two and the last two pages); Cancelled for a
    // plan of fewer than four pages, which is left as it was.
    EditResult UnnumberCovers();

    // The plan file. Throws CException naming the file and the offset of a fault.
    void Serialize(CArchive& archive) override;

    // Reads the header of the page's EPS file into its record, waiting up to wait for a file that
    // another program holds exclusively. Never throws, never reports.
    void AnalysePage(int row, std::chrono::milliseconds wait = TurnWait());
    // AnalysePage for each of the rows, several at a time when there are many. A page whose file
    // another program holds is set aside, and read once the others are (AnalyseHeldPages).
    void AnalysePages(std::vector<int> rows);
    // The rows whose files were found held (m_readError EWOULDBLOCK) read again together while
    // the holders let them go, for up to TurnWait in all, so that held pages do not wait one after
    // the other.
    void AnalyseHeldPages(const std::vector<int>& rows);

    // Settings.
    void EditPlacement();
    void EditFont();
    // The settings file at path read into the plan (SettingsFile.h), the plan marked changed;
    // returns what could not be read as it stands.
    std::vector<SettingsNote> LoadSettings(const std::string& path);
    // LoadSettings for the desktop program: what could not be read shown in one message.
    void LoadSettingsAndTell(const std::string& path);
    void ExportSettings();
    // The keys of the settings file written to path (".non" already appended), in one
    // replacement of the file; a failure leaves the file as it was and is not reported.
    void WriteSettings(const std::string& path) const;
};
