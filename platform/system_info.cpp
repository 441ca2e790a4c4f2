#include "platform/system_info.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <x86intrin.h>
#define KA_PLATFORM_X86 1
#endif

namespace platform {
namespace {

bool DetectCycleCounter() {
#ifdef KA_PLATFORM_X86
  unsigned int eax, ebx, ecx, edx;
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) return false;
  const unsigned int kTimeStampCounter = 1u << 4;  // CPUID leaf 1, EDX bit 4
  return (edx & kTimeStampCounter) != 0;
#else
  return false;
#endif
}

uint64_t MonotonicNanoseconds() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000000000u + static_cast<uint64_t>(ts.tv_nsec);
}

}  // namespace

bool HasCycleCounter() {
  static const bool available = DetectCycleCounter();
  return available;
}

uint64_t CycleCounter() {
#ifdef KA_PLATFORM_X86
  if (HasCycleCounter()) return __rdtsc();
#endif
  return MonotonicNanoseconds();
}

bool ProcessMemoryBytes(uint64_t* bytes) {
  // statm: size resident shared text lib data dt, in pages. "data" counts the writable private
  // mappings (heap, data and stacks): the memory the process has committed for itself.
  FILE* file = std::fopen("/proc/self/statm", "r");
  if (!file) return false;
  unsigned long long size, resident, shared, text, lib, data;
  int fields =
      std::fscanf(file, "%llu %llu %llu %llu %llu %llu", &size, &resident, &shared, &text, &lib, &data);
  std::fclose(file);
  long pageSize = sysconf(_SC_PAGESIZE);
  if (fields != 6 || pageSize <= 0) return false;
  *bytes = static_cast<uint64_t>(data) * static_cast<uint64_t>(pageSize);
  return true;
}

std::string HostName() {
  char name[256];
  if (gethostname(name, sizeof(name)) != 0) return std::string();
  name[sizeof(name) - 1] = '\0';
  return name;
}

std::string UserName() {
  long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(suggested > 0 ? static_cast<size_t>(suggested) : 1024u);
  passwd entry;
  passwd* found = nullptr;
  int error;
  while ((error = getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found)) == ERANGE &&
         buffer.size() < (1u << 20))
    buffer.resize(buffer.size() * 2);
  if (error != 0 || !found || !found->pw_name) return std::string();
  return found->pw_name;
}

std::string ExecutablePath() {
  // readlink does not say whether the name was cut, so read again with more room until it fits.
  std::vector<char> buffer(256);
  for (;;) {
    ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length < 0) return std::string();
    if (static_cast<size_t>(length) < buffer.size())
      return std::string(buffer.data(), static_cast<size_t>(length));
    if (buffer.size() >= (1u << 16)) return std::string();
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace platform
