// Feeds arbitrary bytes to the table reader as a downloaded skin's table would reach it: the
// first byte picks the archive's encoding, the separator and whether tokens are expanded, the
// rest is the text. Every cell must be readable inside the grid, the grid must stay within its
// cap, and a table of ASCII text must come back unchanged from its write-back form.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ka_csv.h"
#include "ka_encoding_mgr.h"
#include "ka_memory_archive.h"
#include "ka_table.h"

namespace {

using ka_base::KaEncoding;
using ka_base::KaEncodingMgr;
using ka_base::KaMemoryArchive;
using ka_base::KaTable;

void Check(bool condition) {
  if (!condition) std::abort();
}

// A loading archive over bytes it does not own.
class InputArchive : public KaMemoryArchive {
 public:
  InputArchive(const uint8_t* data, size_t size, KaEncoding* encoding) {
    dataStart = cursor = const_cast<uint8_t*>(data);
    length = capacity = static_cast<int32_t>(size);
    SetEncoding(encoding);
  }
};

KaEncodingMgr& Manager() {
  static KaEncodingMgr* const manager = [] {
    KaEncodingMgr* m = new KaEncodingMgr;  // lives for the whole run
    m->InitBuiltins();
    ka_base::kaSetEncodingMgr(m);
    return m;
  }();
  return *manager;
}

// Every key is known, so tokens expand into texts with the characters the reader reacts to.
const char* Localize(const char* key) { return key[std::strlen(key) - 1] == 'q' ? "\"," : "a\r\nb"; }

// The grid as it reads through the public lookups; a cell its row lacks reads as "".
std::string Grid(const KaTable& table, bool& ascii) {
  std::string grid;
  ascii = true;
  for (int32_t row = 0; row < table.GetRowCount(); ++row) {
    Check(table.GetRow(row).index == row);
    for (int32_t column = 0; column < table.GetColumnCount(); ++column) {
      const char* cell = table.GetCell(row, column);
      Check(cell != nullptr);
      for (const char* p = cell; *p != '\0'; ++p) ascii &= static_cast<uint8_t>(*p) < 0x80;
      grid.append(cell).push_back('\0');
    }
    grid.push_back('\n');
  }
  Check(table.GetCell(table.GetRowCount(), 0) == nullptr);
  Check(table.GetRow(table.GetRowCount()).index == -1);
  return grid;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static const char* const encodings[] = {"ASCII", "GBK", "UTF-8", "Unicode"};
  static const char separators[] = {',', '\t', ';'};
  const uint8_t selector = data[0];
  KaEncoding* encoding = Manager().Find(encodings[selector % 4]);
  KaTable table(separators[selector / 4 % 3]);
  const bool expand = selector / 12 % 2 != 0;

  InputArchive archive(data + 1, size - 1, encoding);
  if (!table.Load(&archive, expand ? Localize : nullptr, "p")) {
    Check(table.GetRowCount() == 0 && table.GetColumnCount() == 0);
    return 0;
  }
  Check(static_cast<int64_t>(table.GetRowCount()) * table.GetColumnCount() <= KaTable::kMaxCells);
  Check(table.GetRowCount() == 0 || table.GetColumnCount() > 0);
  bool ascii = false;
  const std::string grid = Grid(table, ascii);

  KaMemoryArchive text;
  text.Create(64);
  Check(table.WriteText(text));
  if (!ascii) return 0;  // other bytes would be converted again on the way back in
  InputArchive back(text.GetData(), static_cast<size_t>(text.GetLength()), Manager().Find("ASCII"));
  KaTable again(table.GetSeparator());
  Check(again.Load(&back, nullptr, nullptr));
  bool unused = false;
  Check(Grid(again, unused) == grid);
  return 0;
}
