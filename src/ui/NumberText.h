// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

struct PageForecast;

// What a page carries as the run will write it, in the words of the page list's last column,
// the spread preview's caption and the printed list: the forecast's ノンブル cell.
QString NumberText(const PageForecast& forecast);
