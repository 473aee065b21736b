// SPDX-License-Identifier: MIT
#pragma once

#include <QIcon>
#include <QPixmap>

// The tool-bar picture of a command, 16 x 15 pixels; null for a command without one.
QPixmap ToolBarPicture(int id);

// The program's icon: a page with its number in the lower corner.
QIcon ProgramIcon();
QPixmap ProgramPicture(int size);
