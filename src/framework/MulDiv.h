// SPDX-License-Identifier: MIT
#pragma once

// a * b / c from the exact 64-bit product, rounded to the nearest integer with halves away
// from zero. A zero divisor or a result outside 32 bits gives -1, as the Windows call does.
int MulDiv(int a, int b, int c);
