#pragma once
// The memory the circuit programs of this process hold together. Each program's process may use helperMegabytes of
// address space; all of them together, in every engine and live slot of the process, hold at most
// processMegabytes of memory they wrote or set aside for writing (the kernel's count of a process's data, which
// the program inside cannot change). The watcher thread looks every quarter of a second; past the budget the
// program holding the most is stopped, until the rest fit.

namespace tubeforge
{
constexpr long long helpersBudgetMegabytes = 4096;

// The data (private writable memory, touched or not) of a process of this user, in bytes; 0 when it is gone.
long long processDataBytes (int pid) noexcept;
} // namespace tubeforge
