// SPDX-License-Identifier: MIT
#pragma once

class CArchive;
class CFoliotagDoc;

// The plan's settings beyond the original layout, in a block after the last page record:
// the tag (a length-prefixed string), a version (uint32), the length of what follows (uint32),
// then the fields of that version and of every earlier one. A reader stops after the last
// page record, so one that does not know the block reads the plan as before; a reader of this
// version reads the fields it knows and passes the rest by.
//
// Version 1: number offset (int32), alignment (int32), flags (byte; bit 0: names by number),
// the count of pages left unnumbered (uint32) and their 0-based indexes (uint32 each).
// Version 2: those fields, then the formats stamped (byte; 0 grey pages only, 1 all formats).
// The lowest version that holds every setting away from its default is written.

// Nothing is written when every added setting is at its default, so such a plan keeps the
// original bytes.
void WritePlanExtension(CArchive& archive, const CFoliotagDoc& doc);

// Reads the block when the bytes after the last page record begin with its tag; any other
// bytes there are ignored. A damaged block throws CException naming the file and the offset.
void ReadPlanExtension(CArchive& archive, CFoliotagDoc& doc);
