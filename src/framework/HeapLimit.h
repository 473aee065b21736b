// SPDX-License-Identifier: MIT
#pragma once

// Under an address-space limit, has every thread allocate from the one main heap: a thread's
// own heap reserves 64 MiB of the address space however little it holds, so that a few threads
// would take the room the work needs. Called first in main, before any thread starts.
void FitHeapsToAddressSpace();
