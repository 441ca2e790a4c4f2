// A loading archive over a copy of some bytes, held the way the file cache holds a cached file
// (data start and cursor on a buffer the archive does not own), for tests that read through an
// archive without a file.
#pragma once
#include <cstdint>
#include <string>
#include <utility>

#include "ka_memory_archive.h"

namespace ka_base {

class KaBytesArchive : public KaMemoryArchive {
 public:
  // A null encoding keeps the resource encoding every new archive gets.
  explicit KaBytesArchive(std::string bytes, KaEncoding* encoding = nullptr) : held(std::move(bytes)) {
    dataStart = cursor = reinterpret_cast<uint8_t*>(held.data());
    length = capacity = static_cast<int32_t>(held.size());
    SetEncoding(encoding);
  }

 private:
  std::string held;
};

}  // namespace ka_base
