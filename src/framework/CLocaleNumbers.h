// SPDX-License-Identifier: MIT
#pragma once

#include <string>

// The numbers in the system's files and texts always have a decimal point: the desktop program
// takes its locale from the environment, and a decimal-comma locale must change neither what
// a file reads as nor the bytes that are written.

// printf-style formatting with the C locale's number forms.
std::string CLocalePrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// sscanf(text, "%f") with the C locale's number forms: false, and value untouched, when the
// text does not begin with a number.
bool CLocaleScanFloat(const char* text, float& value);

// strtod with the C locale's number forms.
double CLocaleStrtod(const char* text, char** end);
