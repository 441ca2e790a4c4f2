// Contents as the update servers describe and send them, computed in the tests: the raw MD5
// digest of a content and its whole zlib stream.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "ka_compress.h"
#include "ka_md5.h"

inline std::string Md5Of(const std::string& content) {
  ka_base::KaMD5 md5;
  md5.Update(content.data(), content.size());
  md5.Final();
  return std::string(reinterpret_cast<const char*>(md5.GetDigest()), 16);
}

inline std::string Zlib(const std::string& content) {
  std::vector<uint8_t> packed(ka_base::kaCompressZlibBound(static_cast<uint32_t>(content.size())));
  uint32_t size = static_cast<uint32_t>(packed.size());
  ka_base::kaCompressZlib(content.data(), static_cast<uint32_t>(content.size()), packed.data(), &size);
  return std::string(reinterpret_cast<char*>(packed.data()), size);
}
