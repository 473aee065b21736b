// SPDX-License-Identifier: MIT
#pragma once

class CArchive;
class CFoliotagDoc;

// The plan's settings beyond the original layout, in a block after the last page record:
// the tag (a length-prefixed string), a version (uint32), the length of what follows (uint32),
// then the fields of that version and of every earlier one. A reader stops after the last
// page record, so one that does not know the block reads the plan as before; a reader of this
// version reads the fields it knows and keeps the rest (the doc's m_optionsKept), which a save
// writes back unchanged after them, with the version the block was read with (never lower).
//
// Version 1: number offset (int32), alignment (int32), flags (byte; bit 0: names by number),
// the count of pages left unnumbered (uint32) and their 0-based indexes (uint32 each).
// Version 2: those fields, then the formats stamped (byte; 0 grey pages only, 1 all formats).
// Version 3: those fields, then the binding (byte), the hidden number (byte on/off, size in
// tenths of a point int32, gutter in mm and height in percent as floats) and the knockout (byte).
// Version 4: those fields, then the trim's width and height, the bleed and the safe margin
// (floats, mm), the binding style (byte) and the minimum resolutions of grey and colour pages
// and of one-bit pages (int32 each).
// The lowest version that holds every setting away from its default is written.
//
// Each version appends its fields after those of the one before; PlanExtension.cpp reads and
// writes the known ones in one place (ReadKnownFields, WriteKnownFields) and the kept bytes
// after them. Kept bytes may speak of pages; a loaded plan's page count never changes, and a
// new plan (SetUpPages) keeps nothing.

// Nothing is written when every added setting is at its default and nothing was kept, so such
// a plan keeps the original bytes. Throws CException when kept bytes would have to follow the
// fields of a later version than the one they were read with.
void WritePlanExtension(CArchive& archive, const CFoliotagDoc& doc);

// Reads the block when the bytes after the last page record begin with its tag; any other
// bytes there are ignored. A damaged block throws CException naming the file and the offset.
void ReadPlanExtension(CArchive& archive, CFoliotagDoc& doc);
