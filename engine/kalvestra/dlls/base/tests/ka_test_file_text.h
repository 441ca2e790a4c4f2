// Whole-file reads and writes for test fixtures. They use plain standard streams, past the code
// under test, so a fixture can make and check files without trusting the engine's file system.
#pragma once
#include <fstream>
#include <sstream>
#include <string>

namespace ka_base {

// The bytes of the file; empty when it does not exist.
inline std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Replaces the file's bytes (creating it).
inline void WriteWholeFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace ka_base
