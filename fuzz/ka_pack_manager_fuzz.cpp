// The pack file system's index and wildcard patterns over arbitrary entry names: the first line
// of the input is a pattern, every further line an entry name. The names are entered into the
// index, every directory's digest is taken, half the names are removed and the digests taken
// again; the pattern is matched against every name and directory path. A pattern without "*" is
// literal text, so it must match exactly the texts that contain it.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "ka_pack_manager_index.h"
#include "ka_pack_manager_pattern.h"

namespace {

std::string Slashed(std::string text) {
  for (char& c : text) {
    if (c == '\\') c = '/';
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> lines(1);
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == '\n') {
      lines.emplace_back();
    } else if (data[i] != '\0') {
      lines.back() += static_cast<char>(data[i]);
    }
  }
  const std::string pattern = lines[0];
  std::deque<FileInfo> entries;
  CPackIndex index;
  for (size_t i = 1; i < lines.size() && i < 200; ++i) {
    entries.emplace_back();
    entries.back().Name = lines[i];
    entries.back().MD5[0] = static_cast<uint8_t>(i);
    index.Add(&entries.back());
  }

  CPackPattern expression(pattern);
  const bool literal = pattern.find('*') == std::string::npos;
  for (const FileInfo& entry : entries) {
    if (index.FindFile(entry.Name) == nullptr) __builtin_trap();
    bool matches = expression.Matches(entry.Name);
    if (literal && matches != (Slashed(entry.Name).find(Slashed(pattern)) != std::string::npos)) __builtin_trap();
  }
  uint8_t digest[16];
  for (int pass = 0; pass < 2; ++pass) {
    CPackIndex::Digest(index.Root(), digest);
    for (const auto& [path, node] : index.Directories()) {
      if (index.FindDirectory(path) != node) __builtin_trap();
      CPackIndex::Digest(*node, digest);
      expression.Matches(path);
    }
    for (size_t i = 0; i < entries.size(); i += 2) index.Remove(entries[i].Name);
  }
  for (size_t i = 0; i < entries.size(); i += 2) {
    if (index.FindFile(entries[i].Name) != nullptr) __builtin_trap();
  }
  return 0;
}
