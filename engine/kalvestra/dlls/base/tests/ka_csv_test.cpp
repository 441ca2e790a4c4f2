/*
 * Checks how tables read separated text into a grid, look cells up, write themselves back and
 * report failed loads. The helper Load wraps a text in an archive and passes it to the table; Dump
 * then turns the grid back into text, so one string comparison covers both the cells and the gaps.
 * The fixtures supply the encoding manager and a captured log in output->lines, which is compared
 * whole and cleared between failing cases. The last tests load disk files by name instead.
 */
#include "ka_csv.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ka_archive.h"
#include "ka_bytes_archive.h"
#include "ka_encoding_mgr.h"
#include "ka_file_fixture.h"
#include "ka_memory_archive.h"
#include "ka_table.h"
#include "ka_text_fixture.h"

namespace ka_base {
namespace {

using Lines = std::vector<std::string>;

// An empty loading archive that states whatever length it is given.
class StatedLengthArchive : public KaArchive {
 public:
  explicit StatedLengthArchive(int32_t statedLength) : KaArchive(kLoading, nullptr), stated(statedLength) {}
  // No bytes are ever delivered, so a load from here can only be judged by the length it states.
  int32_t Serialize(void*, int32_t) override { return 0; }
  int32_t Tell() const override { return 0; }
  int32_t GetLength() const override { return stated; }

 private:
  int32_t stated;
};

// The grid as text: rows on lines, cells between "|", a cell the row lacks as "~".
std::string Dump(const KaTable& table) {
  std::string out;
  for (int32_t row = 0; row < table.GetRowCount(); ++row) {
    for (int32_t column = 0; column < table.GetColumnCount(); ++column) {
      if (column > 0) out += '|';
      uint8_t unused;
      // GetCell answers "" both for an empty cell and for one the row lacks; only the result of
      // GetCellByte tells them apart. The value it reads is not used.
      out += table.GetCellByte(row, column, unused) ? table.GetCell(row, column) : "~";
    }
    out += '\n';
  }
  return out;
}

// Loads the table from an archive over text in that encoding (null: the resource encoding).
bool Load(KaTable& table, const std::string& text, KaEncoding* encoding = nullptr) {
  KaBytesArchive archive(text, encoding);
  return table.Load(&archive, nullptr, nullptr);
}

// The tables' surroundings as the base sets them up (ka_text_fixture.h); with files, a disk file
// system that is the base's in a folder of the test's own (ka_file_fixture.h).
using TableTest = TextFixture;
using TableFileTest = FileSystemTest;

// columns is the length of the widest row, and grid is the form Dump gives, with ~ for the cells
// that shorter rows lack.
struct GridCase {
  const char* what;
  std::string text;
  int32_t rows;
  int32_t columns;
  std::string grid;
};

TEST_F(TableTest, TextsParseIntoTheirGrids) {
  // Two row-end characters side by side count as one row end, whichever they are. In "a\n\n\nb"
  // the first two LF end row 0 and the third ends an empty row 1, which leaves b in row 2. A row
  // end after a separator stores one more, empty cell, but the end of the text does not: "a,b,"
  // has two cells, while "a,b,\r\n" has three.
  const GridCase cases[] = {
      {"quoted separator and doubled quotes", "a,\"b,\"\"c\"\"\"\n1,2", 2, 2, "a|b,\"c\"\n1|2\n"},
      {"last row without row end", "a,b", 1, 2, "a|b\n"},
      {"final separator adds no cell", "a,b,", 1, 2, "a|b\n"},
      {"separator before a row end stores an empty cell", "a,b,\r\nc", 2, 3, "a|b|\nc|~|~\n"},
      {"final row end adds no row", "a\r\nb\r\n", 2, 1, "a\nb\n"},
      {"LF LF is one row end", "a\n\nb", 2, 1, "a\nb\n"},
      {"LF LF LF gives an empty row", "a\n\n\nb", 3, 1, "a\n\nb\n"},
      {"LF CR and CR CR are one row end", "a\n\rb\r\rc", 3, 1, "a\nb\nc\n"},
      {"blank line in CR LF text", "a\r\n\r\nb\r\n", 3, 1, "a\n\nb\n"},
      {"line breaks inside quotes", "\"x\r\ny\",\"p\nq\"\r\nz", 2, 2, "x\r\ny|p\nq\nz|~\n"},
      {"empty fields", ",,x,\r\n,", 2, 4, "||x|\n|~|~|~\n"},
      {"a pair of quotes is a cell", "a,\"\"", 1, 2, "a|\n"},
      {"quotes open anywhere in a cell", "ab\"c,d\"e,f", 1, 2, "abc,de|f\n"},
      {"unclosed quote runs to the end", "a,\"b\r\nc", 1, 2, "a|b\r\nc\n"},
      {"empty text", "", 0, 0, ""},
      {"short rows", "a,b,c\nd\ne,f", 3, 3, "a|b|c\nd|~|~\ne|f|~\n"},
  };
  for (const GridCase& c : cases) {
    KaCsv table;
    ASSERT_TRUE(Load(table, c.text)) << c.what;
    EXPECT_EQ(table.GetRowCount(), c.rows) << c.what;
    EXPECT_EQ(table.GetColumnCount(), c.columns) << c.what;
    EXPECT_EQ(Dump(table), c.grid) << c.what;
  }
  // None of the cases may log anything, not even the unclosed quote.
  EXPECT_EQ(output->lines, Lines());
}

TEST_F(TableTest, TheSeparatorIsTheTablesOwn) {
  // With a tab as separator a comma is plain text, and it is the tab that needs quotes to stay in
  // a cell.
  KaTable table('\t');
  ASSERT_TRUE(Load(table, "a,b\tc\r\n\"d\te\""));
  EXPECT_EQ(table.GetSeparator(), '\t');
  EXPECT_EQ(Dump(table), "a,b|c\nd\te|~\n");
}

TEST_F(TableTest, LookupsAnswerForEveryPlace) {
  KaCsv table;
  // Row 2 has no third cell, x stands at both (1, 0) and (3, 2), and row 4 can serve as a second
  // header.
  ASSERT_TRUE(Load(table, "id,num,name\r\nx,300,first\r\ny,-1\r\nz,7,\"x\"\r\nSTRID,LAN"));
  EXPECT_STREQ(table.GetCell(1, 2), "first");
  // Inside the grid a lacking cell gives ""; outside it, as in the three checks that follow, the
  // result is null.
  EXPECT_STREQ(table.GetCell(2, 2), "") << "a cell the row lacks";
  EXPECT_EQ(table.GetCell(5, 0), nullptr);
  EXPECT_EQ(table.GetCell(0, 3), nullptr);
  EXPECT_EQ(table.GetCell(-1, 0), nullptr);

  uint8_t value = 9;
  EXPECT_TRUE(table.GetCellByte(1, 1, value));
  EXPECT_EQ(value, 44) << "the low 8 bits of 300";
  EXPECT_TRUE(table.GetCellByte(2, 1, value));
  // -1 has all bits set, so its low 8 bits read as 255.
  EXPECT_EQ(value, 255);
  EXPECT_TRUE(table.GetCellByte(1, 2, value));
  EXPECT_EQ(value, 0) << "a text reads as 0";
  // Set afresh so that the final check on value shows that failed lookups leave the argument
  // alone.
  value = 9;
  EXPECT_FALSE(table.GetCellByte(2, 2, value));
  EXPECT_FALSE(table.GetCellByte(0, 3, value));
  EXPECT_FALSE(table.GetCellByte(-1, 0, value));
  EXPECT_EQ(value, 9);

  EXPECT_STREQ(table.GetCellByColumnName(1, "name"), "first");
  EXPECT_STREQ(table.GetCellByColumnName(2, "name"), "");
  EXPECT_STREQ(table.GetCellByColumnName(1, "Name"), "") << "names compare exactly";
  // A row outside the grid gives "" here, not null as from GetCell.
  EXPECT_STREQ(table.GetCellByColumnName(-1, "id"), "");
  EXPECT_STREQ(table.GetCellByColumnName(9, "id"), "");

  EXPECT_EQ(table.FindRowOf("x"), 1) << "the first cell row by row, not (3, 2)";
  EXPECT_EQ(table.FindRowOf("STRID"), 4);
  EXPECT_EQ(table.FindRowOf("absent"), -1);
  int32_t row = -1;
  int32_t column = -1;
  ASSERT_TRUE(table.FindCell("7", row, column));
  EXPECT_EQ(row, 3);
  EXPECT_EQ(column, 1);

  // Names are now looked up in row 4, where LAN stands in column 1, so row 1 answers with 300. The
  // title name is in row 0 and is no longer found.
  table.SetHeaderRow(table.FindRowOf("STRID"));
  EXPECT_STREQ(table.GetCellByColumnName(1, "LAN"), "300");
  EXPECT_STREQ(table.GetCellByColumnName(1, "name"), "");
}

TEST_F(TableTest, RowHandlesNameTheirRowAndTheEmptyOneNone) {
  KaCsv table;
  ASSERT_TRUE(Load(table, "k,v\na,b"));
  const KaTableRow& row = table.GetRow(1);
  EXPECT_EQ(row.table, &table);
  EXPECT_EQ(row.index, 1);
  EXPECT_STREQ(row.GetCell(1), "b");
  EXPECT_STREQ(row.GetCellByColumnName("v"), "b");

  // The row count is 2 here, which is the first index past the end.
  for (int32_t index : {table.GetRowCount(), -1, 1000}) {
    const KaTableRow& none = table.GetRow(index);
    EXPECT_EQ(none.index, -1) << index;
    EXPECT_EQ(none.GetCell(0), nullptr);
    EXPECT_STREQ(none.GetCellByColumnName("v"), "");
  }
  // This table was never loaded, so even its row 0 does not exist.
  KaCsv other;
  EXPECT_EQ(&other.GetRow(0), &table.GetRow(-1)) << "one empty handle for all tables";
}

TEST_F(TableTest, WriteBackFormRoundTrips) {
  KaCsv table;
  // The separator after z stores a fourth, empty cell, which makes the grid four columns wide.
  ASSERT_TRUE(Load(table, "a,\"b,\"\"c\"\"\"\r\n\"x\ny\",,z,\r\nlast"));
  KaMemoryArchive text;
  ASSERT_TRUE(text.Create(16));
  ASSERT_TRUE(table.WriteText(text));
  const std::string written(reinterpret_cast<const char*>(text.GetData()),
                            static_cast<size_t>(text.GetLength()));
  // Each cell is quoted, inner quotes are doubled and shorter rows are filled up to four cells, so
  // a later load cannot tell a lacking cell from an empty one.
  EXPECT_EQ(written,
            "\"a\",\"b,\"\"c\"\"\",\"\",\"\"\r\n"
            "\"x\ny\",\"\",\"z\",\"\"\r\n"
            "\"last\",\"\",\"\",\"\"\r\n");

  KaCsv again;
  ASSERT_TRUE(Load(again, written));
  EXPECT_EQ(Dump(table), "a|b,\"c\"|~|~\nx\ny||z|\nlast|~|~|~\n");
  EXPECT_EQ(Dump(again), "a|b,\"c\"||\nx\ny||z|\nlast|||\n") << "missing cells come back empty";
}

// Returns null for an unknown key. The prefix given to the load and the name in the token are
// joined by an underscore: with "ui", $L:size$ asks for ui_size.
const char* Localize(const char* key) {
  if (std::strcmp(key, "ui_hello") == 0) return "Hello, \"world\"";
  if (std::strcmp(key, "ui_size") == 0) return "12";
  return nullptr;
}

TEST_F(TableTest, TokensAreExpandedOverTheWriteBackForm) {
  KaCsv table;
  // In row 1 the quoted cell "say $L:hello$!" becomes "say Hello, "world"!", where the inner
  // quotes close and reopen the quoting around world. The row short ends up with a real empty
  // cell, because the write-back form fills it in.
  KaBytesArchive archive("id,text\r\n$L:size$,say $L:hello$!\r\nshort");
  ASSERT_TRUE(table.Load(&archive, Localize, "ui"));
  // The expansion runs over quoted cells, so a separator in a localized text stays in its cell,
  // while its quotes close and reopen the quoted text and vanish.
  EXPECT_EQ(Dump(table), "id|text\n12|say Hello, world!\nshort|\n");
  EXPECT_EQ(output->lines, Lines());
}

TEST_F(TableTest, FailedExpansionsAreLoggedAndLeaveTheTableEmpty) {
  // Localize knows neither ui_unknown nor a name with a space. The empty text fails only because a
  // localizer is given; without one it loads as a grid of no rows.
  const char* const texts[] = {"a,$L:unknown$", "a,$L:bad name$", ""};
  for (const char* text : texts) {
    KaCsv table;
    // The earlier content shows that a failed load empties the table instead of leaving it as it
    // was.
    ASSERT_TRUE(Load(table, "old"));
    KaBytesArchive archive(text);
    EXPECT_FALSE(table.Load(&archive, Localize, "ui")) << text;
    EXPECT_EQ(table.GetRowCount(), 0);
    EXPECT_EQ(table.GetCell(0, 0), nullptr);
    EXPECT_TRUE(table.GetName().IsEmpty());
    EXPECT_EQ(output->lines, Lines({"Load table 'arc' error. replace len\n"})) << text;
    output->lines.clear();
  }
}

TEST_F(TableTest, ACharacterCutOffByTheEndFailsTheLoad) {
  // The archive's UTF-8 text becomes native GBK E4 B8, which UTF-8 reads as a character whose
  // third byte is missing.
  KaCsv table;
  EXPECT_FALSE(Load(table, "h\r\na,\"\xE6\xB6\x93", manager.Find("UTF-8")));
  // Both numbers count from 0, and row is the cell within the line: the broken text is the second
  // cell of the second line.
  EXPECT_EQ(output->lines, Lines({"Load table 'arc' error. line = 1, row = 1\n"}));
  EXPECT_EQ(table.GetRowCount(), 0);
  EXPECT_TRUE(table.GetName().IsEmpty());
}

TEST_F(TableTest, TwoByteUnicodeTablesParseAsTheNativeTextTheyBecome) {
  // "a,b",中 CR LF "x""y" in UCS-2: read into native text, the quotes and separators are single
  // bytes again and must not be grouped in pairs.
  const std::u16string source = u"\"a,b\",\u4E2D\r\n\"x\"\"y\"";
  // The length is passed in bytes because the two-byte text contains zero bytes, at which a plain
  // C string would end.
  const std::string bytes(reinterpret_cast<const char*>(source.data()), source.size() * 2);
  KaCsv table;
  ASSERT_TRUE(Load(table, bytes, kaGetUnicodeEncoding()));
  EXPECT_EQ(Dump(table), "a,b|\xD6\xD0\nx\"y|~\n");
}

TEST_F(TableTest, NativeBytesThatTheArchiveEncodingCannotDecodeNeverSwallowAQuote) {
  // A GBK archive read into UTF-8 native text: 中 becomes E4 B8 AD, which GBK groups as E4 B8 and
  // a broken pair AD 22 that would take the closing quote with it.
  ASSERT_TRUE(kaSetDefaultCodePage("UTF-8"));
  KaCsv table;
  ASSERT_TRUE(Load(table, "\"\xD6\xD0\",b\r\n\"\xD6\xD0\xD6\xD0\",\"c\"", manager.Find("GBK")));
  // D6 D0 arrives as E4 B8 AD, once in row 0 and twice in row 1, and b and c keep cells of their
  // own.
  EXPECT_EQ(Dump(table), "\xE4\xB8\xAD|b\n\xE4\xB8\xAD\xE4\xB8\xAD|c\n");
  EXPECT_EQ(output->lines, Lines());
}

// A text of rows rows, of which row wideRow has columns cells, the others one.
std::string GridText(int32_t rows, int32_t wideRow, int32_t columns) {
  // A separator before a row end stores an empty cell, so columns - 1 commas make a row of columns
  // cells: 4095 commas give 4096.
  std::string text;
  for (int32_t row = 0; row < rows; ++row)
    text += (row == wideRow ? std::string(columns - 1, ',') : "x") + "\n";
  return text;
}

TEST_F(TableTest, GridsBeyondTheCapFailWithTheirPlace) {
  // The cap applies to rows times the widest row, not to the cells the text holds: 4096 rows with
  // a single wide one already reach 16,777,216.
  static_assert(KaTable::kMaxCells == 4096 * 4096);
  {
    KaCsv table;
    ASSERT_TRUE(Load(table, GridText(4096, 0, 4096))) << "exactly at the cap";
    EXPECT_EQ(table.GetRowCount(), 4096);
    EXPECT_EQ(table.GetColumnCount(), 4096);
    EXPECT_STREQ(table.GetCell(4095, 0), "x");
  }
  // In the first text row 0 has 4096 cells, so the first cell of row 4096 makes the grid 4097 x
  // 4096. In the second, row 4097 is the 4098th: 4094 cells make 16,777,212 and still fit, the
  // 4095th makes 16,781,310, so the report names cell 4094.
  struct {
    std::string text;
    const char* line;
  } const cases[] = {
      {GridText(4097, 0, 4096), "Load table 'arc' error. line = 4096, row = 0\n"},
      {GridText(4100, 4097, 4096), "Load table 'arc' error. line = 4097, row = 4094\n"},
  };
  for (const auto& c : cases) {
    KaCsv table;
    EXPECT_FALSE(Load(table, c.text));
    EXPECT_EQ(output->lines, Lines({c.line}));
    EXPECT_EQ(table.GetRowCount(), 0);
    output->lines.clear();
  }
}

TEST_F(TableTest, ArchivesOfNoOrOversizedLengthAreRefused) {
  for (int32_t stated : {-1, KaTable::kMaxTextBytes + 1}) {
    KaCsv table;
    StatedLengthArchive archive(stated);
    EXPECT_FALSE(table.Load(&archive, nullptr, nullptr));
    EXPECT_EQ(output->lines, Lines({"Load table 'arc' error. size = " + std::to_string(stated) + "\n"}));
    output->lines.clear();
  }
  // A text longer than its archive says would be cut off.
  class Understated : public KaBytesArchive {
   public:
    using KaBytesArchive::KaBytesArchive;
    int32_t GetLength() const override { return 1; }
  } archive("abcdefghij");
  KaCsv table;
  EXPECT_FALSE(table.Load(&archive, nullptr, nullptr));
  // The text has ten bytes, but the report shows the length the archive stated.
  EXPECT_EQ(output->lines, Lines({"Load table 'arc' error. size = 1\n"}));
}

TEST_F(TableTest, LoadsStartOverAndClearEmptiesEverything) {
  KaCsv table;
  ASSERT_TRUE(Load(table, "a,b,c\nd"));
  EXPECT_EQ(table.GetName(), KaStr("arc"));
  ASSERT_TRUE(Load(table, "x"));
  // Row 1 and the columns of b and c from the first load must be gone.
  EXPECT_EQ(Dump(table), "x\n");
  table.Clear();
  EXPECT_EQ(table.GetRowCount(), 0);
  EXPECT_EQ(table.GetColumnCount(), 0);
  EXPECT_TRUE(table.GetName().IsEmpty());
}

TEST_F(TableTest, NullArgumentsFailTheirAssertions) {
  KaCsv table;
  // A failed assertion throws its report as a const char*, so getting past the call is itself an
  // error.
  try {
    table.Load(nullptr, nullptr, nullptr);
    ADD_FAILURE() << "no assertion";
  } catch (const char* report) {
    EXPECT_NE(std::strstr(report, "Assert: pArc!=NULL"), nullptr) << report;
  }
  try {
    table.LoadFile(nullptr, nullptr, nullptr, nullptr);
    ADD_FAILURE() << "no assertion";
  } catch (const char* report) {
    EXPECT_NE(std::strstr(report, "Assert: szFilename!=NULL"), nullptr) << report;
  }
}

TEST_F(TableFileTest, FilesLoadUnderTheirNameWithTheEncodingOfTheirMark) {
  Write("message.csv", "\xEF\xBB\xBFSTRID,LAN\r\nmsg_ok,\"\xE4\xB8\xAD, ok\"\r\n");
  KaCsv table;
  // No encoding is passed: the mark EF BB BF selects UTF-8 and does not become part of the first
  // cell. The bytes E4 B8 AD then arrive as D6 D0 in the native text.
  ASSERT_TRUE(table.LoadFile("message.csv", nullptr, nullptr, nullptr));
  EXPECT_EQ(table.GetName(), KaStr("message.csv"));
  EXPECT_EQ(Dump(table), "STRID|LAN\nmsg_ok|\xD6\xD0, ok\n");
  EXPECT_EQ(kaGetOpeningFiles(), 0) << "the archive is released";
  ASSERT_TRUE(Load(table, "x"));
  EXPECT_EQ(table.GetName(), KaStr("message.csv")) << "a load from an archive keeps the name";

  Write("bad.csv", "a,\"\xE6\xB6\x93");
  // Without a mark the encoding passed in applies. E6 B6 93 becomes the cut-off E4 B8, and the
  // report carries the file name in place of arc.
  EXPECT_FALSE(table.LoadFile("bad.csv", manager.Find("UTF-8"), nullptr, nullptr));
  EXPECT_EQ(output->lines, Lines({"Load table 'bad.csv' error. line = 0, row = 1\n"}));
}

TEST_F(TableFileTest, MissingFilesFailQuietly) {
  KaCsv table;
  ASSERT_TRUE(Load(table, "kept"));
  // A missing file fails before the table is touched, unlike a failed load from an archive, which
  // empties it.
  EXPECT_FALSE(table.LoadFile("absent.csv", nullptr, nullptr, nullptr));
  EXPECT_EQ(output->lines, Lines());
  EXPECT_EQ(Dump(table), "kept\n") << "the table is left as it was";
}

}  // namespace
}  // namespace ka_base
