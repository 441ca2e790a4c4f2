// The ELF machine number of the processor this program is built for: what a program or module
// must name to run in this process.
#pragma once
#include <elf.h>

#include <cstdint>

namespace platform {

#if defined(__x86_64__)
inline constexpr uint16_t kThisElfMachine = EM_X86_64;
#elif defined(__aarch64__)
inline constexpr uint16_t kThisElfMachine = EM_AARCH64;
#else
#error "unknown processor: name its ELF machine number here"
#endif

}  // namespace platform
