// Facts about the machine and the running process that the base library reports: the processor's
// cycle counter, the memory the process has committed, the host and user names and the path of
// the executable.
#pragma once
#include <cstdint>
#include <string>

namespace platform {

// True when the processor has a time-stamp counter that CycleCounter reads; decided once.
bool HasCycleCounter();

// A fast, steadily rising counter for measuring short spans: the processor's time-stamp counter
// when HasCycleCounter, else nanoseconds of the monotonic clock. Only differences mean anything.
uint64_t CycleCounter();

// The private memory the process has committed (its data and stack segments, from
// /proc/self/statm), in bytes. False when the figure cannot be read; bytes is then unchanged.
bool ProcessMemoryBytes(uint64_t* bytes);

// The machine's host name; empty when it cannot be read.
std::string HostName();

// The login name of the user the process runs as; empty when it cannot be found.
std::string UserName();

// The full Linux path of the running executable (/proc/self/exe); empty when it cannot be read.
std::string ExecutablePath();

}  // namespace platform
