// The cores this process may run on, for the default number of element threads.
#pragma once

constexpr int MAX_THREADS = 1024;  // more threads than this are refused as a typing error

// Cores in the process's CPU affinity mask (what taskset, cgroups and batch
// schedulers leave it), at least 1 and at most MAX_THREADS.
int usableCores();
