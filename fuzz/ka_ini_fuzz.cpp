// Feeds arbitrary bytes to the INI reader as a text in memory, read with a single-byte, a
// double-byte or the UTF-8 default encoding (chosen by the first byte). A parse must end, keep the
// document's item ranges contiguous, answer every stored key through GetValue, and give a report
// exactly when it fails. No base file system is installed, so references fall back to their
// default without touching the disk.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ka_encoding_mgr.h"
#include "ka_ini.h"

namespace {

using ka_base::KaEncodingMgr;
using ka_base::KaIni;

void Check(bool condition) {
  if (!condition) std::abort();
}

// One manager for each default encoding; they live for the whole run.
KaEncodingMgr* Manager(uint8_t selector) {
  static KaEncodingMgr* const managers[3] = {
      [] {
        KaEncodingMgr* m = new KaEncodingMgr;
        m->InitBuiltins();
        return m;
      }(),
      [] {
        KaEncodingMgr* m = new KaEncodingMgr;
        m->InitBuiltins();
        m->SetDefaultCodePage("GBK");
        return m;
      }(),
      [] {
        KaEncodingMgr* m = new KaEncodingMgr;
        m->InitBuiltins();
        m->SetDefaultCodePage("UTF-8");
        return m;
      }(),
  };
  return managers[selector % 3];
}

void CheckDocument(const KaIni& ini) {
  int32_t items = 0;
  for (int32_t s = 0; s < ini.GetSectionCount(); ++s) {
    const int32_t count = ini.GetItemCount(s);
    Check(count >= 0);
    for (int32_t i = 0; i < count; ++i) {
      // The item-th item of the section is the same entry when counted over all items.
      Check(std::strcmp(ini.GetItemKey(s, i), ini.GetItemKey(-1, items + i)) == 0);
      const char* value = ini.GetValue(ini.GetSectionName(s), ini.GetItemKey(s, i));
      Check(value != nullptr && std::strcmp(value, ini.GetItemValue(s, i)) == 0);
      int32_t number;
      ini.GetInt(ini.GetSectionName(s), ini.GetItemKey(s, i), number);
    }
    items += count;
  }
  Check(items == ini.GetItemCount(-1));
  Check(ini.GetItemKey(-1, items) == nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  ka_base::kaSetEncodingMgr(Manager(data[0]));
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);  // cut at a NUL inside
  KaIni ini;
  const bool loaded = ini.LoadFromBuffer(text.c_str());
  Check(loaded == (ini.GetErrorText()[0] == '\0'));
  CheckDocument(ini);
  return 0;
}
