// SPDX-License-Identifier: MIT
// Images of any layout the analysis knows (ImageLayout), in any data coding: decoded a few rows
// at a time, composited sample by sample, encoded again.
#pragma once

#include "numbering/stamp/DataCoding.h"
#include "numbering/stamp/ImageRoom.h"

#include <memory>

std::unique_ptr<ImageRoom> LayoutRoom(const RoomPlace& place, std::unique_ptr<DataCoding> coding);
