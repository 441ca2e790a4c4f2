// KaTable: a separated-values text held in memory as a grid of cells. The message table, the
// class-variable tables and the class configuration are read through it (as KaCsv, ka_csv.h).
//
// Text rules (one pass reads them; see Load):
//  - Outside quotes the separator ends a cell; CR or LF ends the cell and the row, and one more
//    CR or LF right behind it belongs to the same row end (CR LF, LF CR, CR CR, LF LF). A double
//    quote anywhere in a cell opens quoted text and is dropped.
//  - Inside quotes two double quotes give one, a single one closes the quoted text, and the
//    separator, CR and LF are ordinary characters.
//  - A text ending right after a row end adds no row; a text ending right after a separator
//    counts its row but adds no cell.
//
// Contract:
//  - The whole text is one buffer split in place; every cell text points into it. Texts, row
//    handles and counts stay valid until the next Load, LoadFile or Clear.
//  - Lookups never fail: a row that does not exist gives the empty row handle (index -1), a cell a
//    short row lacks reads as "" (GetCell) or false (GetCellByte).
//  - Tables come from outside (a downloaded skin archive): a text whose grid would pass kMaxCells
//    cells, or an archive longer than kMaxTextBytes, fails its load with a log line and leaves the
//    table empty.
//  - A table is loaded and read on one thread.
#pragma once
#include <cstdint>

#include "ka_str.h"
#include "ka_tokens.h"

namespace ka_base {

class KaArchive;
class KaEncoding;
class KaTable;

// One row of a table: the table and the row's index. The empty handle has index -1 and no table.
struct KaTableRow {
  const KaTable* table;
  int32_t index;

  // The row's cell in that column (see KaTable::GetCell); null for the empty handle.
  const char* GetCell(int32_t column) const;
  // The row's cell under that column name (see KaTable::GetCellByColumnName); "" for the empty
  // handle.
  const char* GetCellByColumnName(const char* name) const;
};

class KaTable {
 public:
  // Grids larger than this many cells (rows x columns, an empty row counting as one) are refused:
  // 16 Mi pointers are 128 MiB, far beyond any table the system reads.
  static constexpr int64_t kMaxCells = int64_t{16} * 1024 * 1024;
  // Archives longer than this are refused; the text is held with room for four native bytes a
  // byte, and the reader's sizes are 32-bit.
  static constexpr int32_t kMaxTextBytes = 64 * 1024 * 1024;

  // An empty table with that cell separator.
  explicit KaTable(char separator);
  // Clears the table.
  virtual ~KaTable();

  KaTable(const KaTable&) = delete;
  KaTable& operator=(const KaTable&) = delete;

  // Loads the named file from the base's file system (kaGetBaseFileSystem). False, without a log
  // line, when there is no base file system or it knows no file of that name. A byte-order mark
  // chooses the encoding, else defaultEncoding (null: the archive's resource default). The table
  // is named after the file. lookup and prefix: as for Load. Asserts "szFilename!=NULL".
  bool LoadFile(const char* fileName, KaEncoding* defaultEncoding, KaLocalizeLookup lookup,
                const char* prefix);
  // Replaces the table with the text of the archive, read from its position to its end as native
  // text. The table keeps its name; without one it is named "arc". With a lookup, "$L:name$"
  // tokens are expanded first (ExpandLocalizedTokens with the prefix) over the write-back form of
  // the plainly loaded table; a failed expansion, or an expansion to nothing, is logged as
  // "Load table '%s' error. replace len\n". A text that does not parse is logged as
  // "Load table '%s' error. line = %d, row = %d\n" with the row and the cell index, both from 0.
  // False leaves the table empty. Asserts "pArc!=NULL".
  bool Load(KaArchive* archive, KaLocalizeLookup lookup, const char* prefix);
  // Frees the text and the grid, zeroes the counts and empties the name.
  void Clear();

  // Writes the write-back form: each row's cells joined by the separator, each cell in double
  // quotes with its double quotes doubled (a missing cell as ""), each row ended by "\r\n". Loading
  // it gives the same grid, missing cells read as present empty ones. False when the archive failed.
  bool WriteText(KaArchive& archive) const;

  // The handle of that row; the empty handle for any index outside 0 .. row count - 1.
  const KaTableRow& GetRow(int32_t row) const;
  // The cell's text; null outside the grid, "" for a cell its row lacks.
  const char* GetCell(int32_t row, int32_t column) const;
  // The row's cell in the first column whose header cell (the header row) equals name exactly;
  // "" for a negative or absent row, an absent name and a missing cell.
  const char* GetCellByColumnName(int32_t row, const char* name) const;
  // The cell as a decimal number (as atoi reads it, clamped to int), its low 8 bits in value.
  // False, value unchanged, for a missing cell or a place outside the grid.
  bool GetCellByte(int32_t row, int32_t column, uint8_t& value) const;
  // The first cell, row by row, whose text equals text exactly.
  bool FindCell(const char* text, int32_t& row, int32_t& column) const;
  // The row of FindCell; -1 when no cell holds the text.
  int32_t FindRowOf(const char* text) const;

  int32_t GetRowCount() const { return rowCount; }
  // The largest number of cells of any row.
  int32_t GetColumnCount() const { return columnCount; }
  // The name the table's log lines use.
  const KaStr& GetName() const { return name; }
  char GetSeparator() const { return separator; }
  // The row whose cells name the columns for GetCellByColumnName; 0 unless set (loads keep it).
  int32_t GetHeaderRow() const { return headerRow; }
  void SetHeaderRow(int32_t row) { headerRow = row; }

 private:
  // Where one pass over the text stands; see ka_table.cpp.
  struct Pass;

  // Frees the text and the grid and zeroes the counts; the name stays.
  void Release();
  // Reads the archive's text into the content buffer.
  bool ReadContent(KaArchive& archive);
  // Loads the archive plainly into a second table and expands the tokens of its write-back form
  // into the content buffer.
  bool ReadExpandedContent(KaArchive& archive, KaLocalizeLookup lookup, const char* prefix);
  // Counts the grid, allocates it and fills it; false (logged) when the text does not parse.
  bool Parse(KaEncoding* encoding);
  // One pass over the content: counting (cells null) or filling.
  bool RunPass(Pass& pass);
  // Logs the parse error of that row and cell.
  void LogParseError(int32_t row, int32_t cell) const;
  // The grid's slot of that place, null outside the grid.
  const char* const* Slot(int32_t row, int32_t column) const;

  char separator;
  KaStr name;
  char* content = nullptr;       // the whole text, NUL-terminated, split in place (engine heap)
  const char** cells = nullptr;  // rowCount x columnCount, row-major; null for a missing cell
  KaTableRow* rows = nullptr;    // one handle per row
  int32_t rowCount = 0;
  int32_t columnCount = 0;
  int32_t headerRow = 0;
};

}  // namespace ka_base
