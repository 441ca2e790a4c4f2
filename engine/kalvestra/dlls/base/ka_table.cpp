#include "ka_table.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "ka_archive.h"
#include "ka_assert.h"
#include "ka_encoding.h"
#include "ka_encoding_mgr.h"
#include "ka_file.h"
#include "ka_log.h"
#include "ka_memory.h"
#include "ka_memory_archive.h"

namespace ka_base {

namespace {

// Answered for every row that does not exist; shared by all tables.
constexpr KaTableRow kEmptyRow{nullptr, -1};

// Whether the encoding would take an ASCII byte as the start of a longer character, as the
// two-byte Unicode encodings do.
bool LeadsWithAscii(const KaEncoding& encoding) {
  for (int byte = 0; byte < 0x80; ++byte) {
    if (encoding.IsLeadByte(static_cast<uint8_t>(byte))) return true;
  }
  return false;
}

// The encoding that tells the parser which bytes of the content make one character. The content
// is native text whatever the archive held, and native text keeps every ASCII byte a character of
// its own. So the archive's encoding serves (where it does not decode the native bytes, the parser
// steps them one at a time) unless it is a two-byte Unicode one: grouping native bytes in pairs
// would swallow quotes and separators, and those tables are parsed with the default (native)
// encoding instead. Null parses byte by byte.
KaEncoding* ContentEncoding(KaEncoding* archiveEncoding) {
  for (KaEncoding* candidate : {archiveEncoding, kaGetDefaultEncoding()}) {
    if (candidate != nullptr && !LeadsWithAscii(*candidate)) return candidate;
  }
  return nullptr;
}

// Serialize of a storing archive only reads the buffer.
bool Put(KaArchive& archive, const char* bytes, int32_t length) {
  return archive.Serialize(const_cast<char*>(bytes), length) == length;
}

}  // namespace

// The state of one pass. The counting pass measures the grid; the filling pass, over the same
// text, compacts each cell in place (quotes dropped, doubled quotes halved, a NUL behind it) and
// stores its pointer into the grid the counting pass sized.
struct KaTable::Pass {
  KaEncoding* encoding;
  bool filling;
  int32_t rows = 0;
  int32_t columns = 0;
};

const char* KaTableRow::GetCell(int32_t column) const {
  return index < 0 ? nullptr : table->GetCell(index, column);
}

const char* KaTableRow::GetCellByColumnName(const char* name) const {
  return index < 0 ? "" : table->GetCellByColumnName(index, name);
}

KaTable::KaTable(char cellSeparator) : separator(cellSeparator) {}

KaTable::~KaTable() { Clear(); }

bool KaTable::LoadFile(const char* fileName, KaEncoding* defaultEncoding, KaLocalizeLookup lookup,
                       const char* prefix) {
  if (fileName == nullptr) kaAssertReport("szFilename!=NULL", __FILE__, __LINE__);
  KaFile* files = kaGetBaseFileSystem();
  if (files == nullptr || !files->IsFile(fileName)) return false;
  KaArchive* archive = files->OpenText(fileName, 0, defaultEncoding);
  if (archive == nullptr) return false;
  name = fileName;
  const bool loaded = Load(archive, lookup, prefix);
  files->ReleaseArchive(archive);
  return loaded;
}

bool KaTable::Load(KaArchive* archive, KaLocalizeLookup lookup, const char* prefix) {
  if (archive == nullptr) kaAssertReport("pArc!=NULL", __FILE__, __LINE__);
  Release();
  if (name.IsEmpty()) name = "arc";
  const bool read = lookup != nullptr ? ReadExpandedContent(*archive, lookup, prefix) : ReadContent(*archive);
  if (read && Parse(ContentEncoding(archive->GetEncoding()))) return true;
  Clear();
  return false;
}

void KaTable::Clear() {
  Release();
  name = "";
}

void KaTable::Release() {
  KA_FREE(content);
  KA_FREE(cells);
  KA_FREE(rows);
  content = nullptr;
  cells = nullptr;
  rows = nullptr;
  rowCount = 0;
  columnCount = 0;
}

bool KaTable::ReadContent(KaArchive& archive) {
  const int32_t length = archive.GetLength();
  // Converted to native text a byte may become up to four, and each character is whole, so four
  // bytes a byte and a terminator always hold it; anything the archive holds beyond its stated
  // length would not fit and is refused rather than cut off.
  if (length >= 0 && length <= kMaxTextBytes) {
    const uint32_t room = static_cast<uint32_t>(length) * 4 + 4;
    content = static_cast<char*>(KA_MALLOC(room));
    if (content == nullptr) return false;
    content[0] = '\0';
    if (archive.ReadText(content, static_cast<int32_t>(room))) return true;
  }
  KaLog::Error(GetEngineLog(), "Load table '%s' error. size = %d\n", name.c_str(), length);
  return false;
}

bool KaTable::ReadExpandedContent(KaArchive& archive, KaLocalizeLookup lookup, const char* prefix) {
  KaTable plain(separator);
  plain.name = name;  // its parse errors name this table
  if (!plain.Load(&archive, nullptr, nullptr)) return false;
  KaMemoryArchive text;
  text.Create(1000);
  // The terminator lets the expansion read the text where it was written.
  if (!plain.WriteText(text) || !text.PutByte(0)) return false;
  const char* source = reinterpret_cast<const char*>(text.GetData());
  const int32_t length = ExpandLocalizedTokens(source, nullptr, 0, lookup, prefix);
  if (length > 0) {
    content = static_cast<char*>(KA_MALLOC(static_cast<uint32_t>(length) + 1));
    if (content == nullptr) return false;
    if (ExpandLocalizedTokens(source, content, length + 1, lookup, prefix) == length) return true;
  }
  KaLog::Error(GetEngineLog(), "Load table '%s' error. replace len\n", name.c_str());
  return false;
}

bool KaTable::Parse(KaEncoding* encoding) {
  Pass counting{encoding, false};
  if (!RunPass(counting)) return false;
  rowCount = counting.rows;
  columnCount = counting.columns;
  if (rowCount == 0) return true;
  // The counting pass kept rows x columns within kMaxCells, so both sizes fit 32 bits.
  const uint64_t cellCount = static_cast<uint64_t>(rowCount) * static_cast<uint64_t>(columnCount);
  cells = static_cast<const char**>(KA_MALLOC(static_cast<uint32_t>(cellCount * sizeof(const char*))));
  rows = static_cast<KaTableRow*>(KA_MALLOC(static_cast<uint32_t>(rowCount * sizeof(KaTableRow))));
  if (cells == nullptr || rows == nullptr) return false;
  std::fill_n(cells, cellCount, nullptr);
  for (int32_t row = 0; row < rowCount; ++row) rows[row] = KaTableRow{this, row};
  Pass filling{encoding, true};
  return RunPass(filling);
}

bool KaTable::RunPass(Pass& pass) {
  const char* read = content;
  const char* const end = content + std::strlen(content);
  char* write = content;  // never ahead of read: every step reads at least what it writes
  char* cellStart = content;
  int32_t row = 0;
  int32_t cell = 0;
  bool quoted = false;
  bool touched = false;  // the current cell took a byte of the text, a quote included

  const auto copy = [&](int64_t count) {
    if (pass.filling) std::memmove(write, read, static_cast<size_t>(count));
    write += count;
    read += count;
    touched = true;
  };
  const auto endCell = [&]() -> bool {
    if (pass.filling) {
      if (row >= rowCount || cell >= columnCount) {
        LogParseError(row, cell);
        return false;
      }
      *write++ = '\0';
      cells[static_cast<int64_t>(row) * columnCount + cell] = cellStart;
      cellStart = write;
    } else {
      pass.columns = std::max(pass.columns, cell + 1);
      // Checked as the grid grows, so that counts stay small and the grid is never oversized.
      if (static_cast<int64_t>(row + 1) * pass.columns > kMaxCells) {
        LogParseError(row, cell);
        return false;
      }
    }
    ++cell;
    touched = false;
    return true;
  };
  const auto endRow = [&] {
    if (!pass.filling) pass.rows = row + 1;
    ++row;
    cell = 0;
  };

  while (read < end) {
    const char c = *read;
    if (quoted) {
      if (c == '"') {
        if (read + 1 < end && read[1] == '"') {
          if (pass.filling) *write = '"';
          ++write;
          read += 2;
        } else {
          quoted = false;
          ++read;
        }
        continue;
      }
      int32_t length = 1;
      if (pass.encoding != nullptr && pass.encoding->IsLeadByte(static_cast<uint8_t>(c))) {
        uint32_t packed = 0;
        const int32_t used = pass.encoding->DecodeChar(read, static_cast<int32_t>(end - read), packed);
        if (used == 0) {
          LogParseError(row, cell);  // the text ends inside the character
          return false;
        }
        // A sequence that does not decode is copied a byte at a time: the byte behind a broken
        // lead byte may be the quote that closes the cell.
        if (used > 0) length = used;
      }
      copy(length);
    } else if (c == '"') {
      quoted = true;
      touched = true;
      ++read;
    } else if (c == separator) {
      if (!endCell()) return false;
      ++read;
    } else if (c == '\r' || c == '\n') {
      if (!endCell()) return false;
      endRow();
      ++read;
      if (read < end && (*read == '\r' || *read == '\n')) ++read;
    } else {
      copy(1);
    }
  }
  // A last cell with nothing in it is no cell: behind a row end it is no row either, behind a
  // separator its row counts without it.
  if (touched) {
    if (!endCell()) return false;
    endRow();
  } else if (cell > 0) {
    endRow();
  }
  return true;
}

void KaTable::LogParseError(int32_t row, int32_t cell) const {
  KaLog::Error(GetEngineLog(), "Load table '%s' error. line = %d, row = %d\n", name.c_str(), row, cell);
}

bool KaTable::WriteText(KaArchive& archive) const {
  bool written = true;
  for (int32_t row = 0; row < rowCount; ++row) {
    for (int32_t column = 0; column < columnCount; ++column) {
      if (column > 0) written &= Put(archive, &separator, 1);
      written &= Put(archive, "\"", 1);
      // Each run up to and including a quote is followed by one more quote.
      for (const char* run = GetCell(row, column); *run != '\0';) {
        const char* quote = std::strchr(run, '"');
        const size_t length = quote != nullptr ? static_cast<size_t>(quote - run) + 1 : std::strlen(run);
        written &= Put(archive, run, static_cast<int32_t>(length));
        if (quote != nullptr) written &= Put(archive, "\"", 1);
        run += length;
      }
      written &= Put(archive, "\"", 1);
    }
    written &= Put(archive, "\r\n", 2);
  }
  return written && !archive.HasError();
}

const KaTableRow& KaTable::GetRow(int32_t row) const {
  return row >= 0 && row < rowCount ? rows[row] : kEmptyRow;
}

const char* const* KaTable::Slot(int32_t row, int32_t column) const {
  if (row < 0 || row >= rowCount || column < 0 || column >= columnCount) return nullptr;
  return &cells[static_cast<int64_t>(row) * columnCount + column];
}

const char* KaTable::GetCell(int32_t row, int32_t column) const {
  const char* const* slot = Slot(row, column);
  if (slot == nullptr) return nullptr;
  return *slot != nullptr ? *slot : "";
}

const char* KaTable::GetCellByColumnName(int32_t row, const char* columnName) const {
  if (row < 0 || columnName == nullptr) return "";
  for (int32_t column = 0; column < columnCount; ++column) {
    const char* header = GetCell(headerRow, column);
    if (header != nullptr && std::strcmp(header, columnName) == 0) {
      const char* text = GetCell(row, column);
      return text != nullptr ? text : "";
    }
  }
  return "";
}

bool KaTable::GetCellByte(int32_t row, int32_t column, uint8_t& value) const {
  const char* const* slot = Slot(row, column);
  if (slot == nullptr || *slot == nullptr) return false;
  const long number = std::clamp<long>(std::strtol(*slot, nullptr, 10), INT_MIN, INT_MAX);
  value = static_cast<uint8_t>(number);
  return true;
}

bool KaTable::FindCell(const char* text, int32_t& row, int32_t& column) const {
  if (text == nullptr) return false;
  for (int32_t r = 0; r < rowCount; ++r) {
    for (int32_t c = 0; c < columnCount; ++c) {
      const char* cell = cells[static_cast<int64_t>(r) * columnCount + c];
      if (cell != nullptr && std::strcmp(cell, text) == 0) {
        row = r;
        column = c;
        return true;
      }
    }
  }
  return false;
}

int32_t KaTable::FindRowOf(const char* text) const {
  int32_t row = -1;
  int32_t column = -1;
  return FindCell(text, row, column) ? row : -1;
}

}  // namespace ka_base
