// SPDX-License-Identifier: MIT
#pragma once

// The command ids the menus, the tool bar and the accelerators send; the handlers answer to
// these numbers.
enum CommandId : int {
    ID_SPECIFY_SOURCE_FILE = 32771,
    ID_WRITE_COMMENT = 32772,
    ID_ADD_PAGE = 32775,
    ID_DELETE_PAGE = 32776,
    ID_RUN = 32777,
    ID_PREVIEW = 32778,
    ID_FONT = 32779,
    ID_LOAD_SETTINGS = 32780,
    ID_EXPORT_SETTINGS = 32781,
    ID_POSITION = 32782,
    ID_SPREAD_PREVIEW = 32783,
    ID_PROOF_SHEET = 32790,
    ID_UNNUMBERED = 32791,           // "ノンブルなし" on or off for the selected page
    ID_UNNUMBER_COVERS = 32792,      // "ノンブルなし" on the four covers
    ID_VERIFY = 32793,               // an output folder against what a run would write now
    ID_RELINK = 32794,               // missing source files found again under a folder
    ID_PATH_MAPPINGS = 32795,        // the user's path mappings edited
    ID_HELP_GUIDE = 32796,           // the guide shown
    ID_MESSAGE_BOX_PER_PAGE = 32797, // a run's messages one box a page, or in one list
    ID_FILE_NEW = 57600,
    ID_FILE_OPEN = 57601,
    ID_FILE_CLOSE = 57602,
    ID_FILE_SAVE = 57603,
    ID_FILE_SAVE_AS = 57604,
    ID_FILE_PRINT_SETUP = 57606,
    ID_FILE_PRINT = 57607,
    ID_FILE_PRINT_DIRECT = 57608,
    ID_FILE_PRINT_PREVIEW = 57609,
    ID_FILE_MRU_FILE1 = 57616,
    ID_FILE_MRU_FILE4 = 57619,
    ID_EDIT_CLEAR = 57632,
    ID_EDIT_COPY = 57634,
    ID_EDIT_CUT = 57635,
    ID_EDIT_PASTE = 57637,
    ID_EDIT_UNDO = 57643,
    ID_EDIT_REDO = 57644,
    ID_WINDOW_NEW = 57648,
    ID_WINDOW_ARRANGE = 57649,
    ID_WINDOW_CASCADE = 57650,
    ID_WINDOW_TILE_HORZ = 57651,
    ID_APP_ABOUT = 57664,
    ID_APP_EXIT = 57665,
    ID_NEXT_PANE = 57680,
    ID_PREV_PANE = 57681,
    ID_VIEW_TOOLBAR = 59392,
    ID_VIEW_STATUS_BAR = 59393,
};
