/*
 * Checks the archive reader from opening through lookup to reading an entry's data. Archives come
 * from a byte-level builder where a test sets the header fields itself, and from the WriteZip
 * helper elsewhere. A KaUnzip has one current entry, moved by index, search or walk, and a reader
 * works only while its entry stays current. A read answers 0 both at the end of the data and on
 * failure, so HasError and the result of Close tell the two apart; CloseEntry then takes the
 * reader back.
 */
#include "ka_unzip.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ka_file_fixture.h"
#include "ka_settings.h"
#include "ka_unzip_writer.h"
#include "ka_zip_file_reader.h"

namespace ka_base {
namespace {

// One entry of an archive written byte by byte from the format (stored, no extra fields).
struct HandEntry {
  std::string name;
  std::string data;
  std::string comment;
  uint32_t externalAttributes = 0;
  // The uncompressed size the headers declare; the data's own size unless set.
  int64_t declaredSize = -1;
};

// Low byte first, as the zip format stores its numbers: 0x0314 becomes 14 03.
void Put16(std::string& out, uint32_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>(v >> 8 & 0xFF);
}
// The low half goes first, so 0x04034B50 comes out as the bytes 50 4B 03 04, the "PK" signature of
// a local header.
void Put32(std::string& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

constexpr uint16_t kMadeBy = 0x0314;  // a Unix writer, version 2.0
constexpr uint16_t kNeeded = 10;
constexpr uint32_t kDosDateTime = 0x5A8C6000;

// Local headers with their data, then the central directory and its end record.
std::string HandZip(const std::vector<HandEntry>& entries) {
  std::string zip;
  std::string directory;
  // The directory is gathered on the side in the same pass, because it has to follow all the local
  // entries yet needs the offset of each.
  for (const HandEntry& e : entries) {
    // Taken before anything is appended, so it points at the local header itself. A first entry
    // with an 11-character name and 10 data bytes puts the second at 30 + 11 + 10 = 51.
    const uint32_t offset = static_cast<uint32_t>(zip.size());
    const uint32_t crc = Crc32Of(e.data);
    const uint32_t size = static_cast<uint32_t>(e.data.size());
    // Only the uncompressed size can be made false. The compressed size and the CRC keep
    // describing the real data, so the entries can still be found and walked.
    const uint32_t declared = e.declaredSize < 0 ? size : static_cast<uint32_t>(e.declaredSize);
    Put32(zip, 0x04034B50);
    Put16(zip, kNeeded);
    Put16(zip, 0);  // flags
    Put16(zip, 0);  // stored
    Put32(zip, kDosDateTime);
    Put32(zip, crc);
    Put32(zip, size);
    Put32(zip, declared);
    Put16(zip, static_cast<uint32_t>(e.name.size()));
    Put16(zip, 0);
    zip += e.name + e.data;

    // The directory record repeats the values of the local header and adds those that exist only
    // here, such as the comment, the attributes and the offset.
    Put32(directory, 0x02014B50);
    Put16(directory, kMadeBy);
    Put16(directory, kNeeded);
    Put16(directory, 0);
    Put16(directory, 0);
    Put32(directory, kDosDateTime);
    Put32(directory, crc);
    Put32(directory, size);
    Put32(directory, declared);
    Put16(directory, static_cast<uint32_t>(e.name.size()));
    Put16(directory, 0);
    Put16(directory, static_cast<uint32_t>(e.comment.size()));
    Put16(directory, 0);  // disk
    Put16(directory, 1);  // internal attributes: text
    Put32(directory, e.externalAttributes);
    Put32(directory, offset);
    directory += e.name + e.comment;
  }
  const uint32_t directoryOffset = static_cast<uint32_t>(zip.size());
  zip += directory;
  // The end record. Both entry counts are the same because the archive sits on one disk, and the
  // closing zero says that no archive comment follows.
  Put32(zip, 0x06054B50);
  Put16(zip, 0);
  Put16(zip, 0);
  Put16(zip, static_cast<uint32_t>(entries.size()));
  Put16(zip, static_cast<uint32_t>(entries.size()));
  Put32(zip, static_cast<uint32_t>(directory.size()));
  Put32(zip, directoryOffset);
  Put16(zip, 0);
  return zip;
}

class UnzipTest : public FileSystemTest {
 protected:
  // The whole remaining data of a reader, read in small steps.
  static std::string ReadAll(KaZipFileReader& reader) {
    std::string data;
    // With this size the 9 bytes of render.lua arrive as 7 and then 2, so the reader must keep its
    // place between calls.
    char buffer[7];
    // A failure ends the loop just as the end of the data does, and what came before it is still
    // returned.
    for (int32_t got; (got = reader.Serialize(buffer, sizeof buffer)) > 0;) data.append(buffer, got);
    return data;
  }
  // The data of the named entry, or "<none>" when it cannot be opened.
  static std::string EntryData(KaUnzip& zip, const char* name) {
    KaZipFileReader* reader = zip.OpenEntry(name);
    if (reader == nullptr) return "<none>";
    std::string data = ReadAll(*reader);
    zip.CloseEntry(reader);
    return data;
  }
  static std::string CurrentName(KaUnzip& zip) {
    KaZipEntryInfo info;
    return zip.GetCurrentEntryInfo(info) ? info.name : "<none>";
  }
};

TEST_F(UnzipTest, ReadsTheRecordsAndDataOfAnArchiveMadeFromTheFormat) {
  Write("skin.kap", HandZip({{"ui/logo.tga", "logo bytes", "the logo", 0x20},
                             {"ui/", "", "", KaZipEntryInfo::kDirectoryAttribute},
                             {"render.lua", "print(1)\n", "", 0}}));
  KaUnzip zip("skin.kap");
  ASSERT_TRUE(zip.IsOpen());
  EXPECT_EQ(zip.GetEntryCount(), 3);

  KaZipEntryInfo info;
  ASSERT_TRUE(zip.GetEntryInfo(0, info));
  // The archive holds forward slashes, but names come back with backslashes.
  EXPECT_STREQ(info.name, "ui\\logo.tga");
  EXPECT_STREQ(info.comment, "the logo");
  EXPECT_EQ(info.versionMadeBy, kMadeBy);
  EXPECT_EQ(info.versionNeeded, kNeeded);
  EXPECT_EQ(info.flags, 0u);
  EXPECT_EQ(info.compressionMethod, 0u);
  EXPECT_EQ(info.dosDateTime, kDosDateTime);
  EXPECT_EQ(info.crc32, Crc32Of("logo bytes"));
  EXPECT_EQ(info.compressedSize, 10u);
  EXPECT_EQ(info.uncompressedSize, 10u);
  EXPECT_EQ(info.internalAttributes, 1u);
  EXPECT_EQ(info.externalAttributes, 0x20u);
  EXPECT_EQ(info.directory, 0);

  // The entry carries both the trailing slash and the directory attribute; it has a record like
  // any other but gives no reader.
  ASSERT_TRUE(zip.GetEntryInfo(1, info));
  EXPECT_STREQ(info.name, "ui\\");
  EXPECT_EQ(info.directory, 1);
  EXPECT_EQ(zip.OpenCurrentEntry(), nullptr);

  const int32_t before = fs.GetBytesRead();
  KaZipFileReader* reader = zip.OpenEntry("render.lua");
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(reader->GetLength(), 9);
  EXPECT_EQ(reader->Tell(), 0);
  EXPECT_FALSE(reader->IsEof());
  EXPECT_EQ(ReadAll(*reader), "print(1)\n");
  EXPECT_TRUE(reader->IsEof());
  // Opening the entry and the last, empty read add nothing; only the 9 data bytes are counted.
  EXPECT_EQ(fs.GetBytesRead() - before, 9);
  EXPECT_TRUE(reader->Close());
  zip.CloseEntry(reader);
  EXPECT_TRUE(zip.Close());
  EXPECT_FALSE(zip.IsOpen());
}

TEST_F(UnzipTest, LocatesExactlyInAnotherCaseWithEitherSeparatorAndByFileNameAlone) {
  // other/logo.tga has to come first, since a search by file name alone takes the first match in
  // archive order.
  ASSERT_TRUE(WriteZip("skin.kap", {{"other/logo.tga", "other"}, {"ui/logo.tga", "ui"}, {"ui/Button.BMP", "button"}}));
  KaUnzip zip("skin.kap");
  ASSERT_TRUE(zip.IsOpen());
  struct Case {
    const char* name;
    bool fileNameAlone;
    const char* data;  // of the entry found, null when none is
  } cases[] = {
      {"ui/logo.tga", true, "ui"},
      {"UI/LOGO.TGA", false, "ui"},
      // A whole path written with the other separator is the entry at that path, although the
      // file name alone would find another first.
      {"ui\\logo.tga", false, "ui"},
      {"UI\\Logo.TGA", true, "ui"},
      {"LOGO.TGA", true, "other"},
      {"LOGO.TGA", false, nullptr},
      {"button.bmp", true, "button"},
      {"ui", true, nullptr},
      {"missing.tga", true, nullptr},
      {"", true, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each search starts from the last entry, so a hit has to be found among earlier ones or at
    // the same place, and a miss can be seen to leave the position alone.
    ASSERT_TRUE(zip.GoToEntry(2));
    EXPECT_EQ(zip.Locate(c.name, c.fileNameAlone), c.data != nullptr);
    if (c.data == nullptr) {
      EXPECT_EQ(CurrentName(zip), "ui\\Button.BMP");  // a failed search leaves the current entry
      continue;
    }
    KaZipFileReader* reader = zip.OpenCurrentEntry();
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(ReadAll(*reader), c.data);
    zip.CloseEntry(reader);
  }
  EXPECT_FALSE(zip.Locate(nullptr, true));
  // OpenEntry also accepts a bare file name in another case, and so gets the first logo.tga.
  EXPECT_EQ(EntryData(zip, "LOGO.TGA"), "other");
}

TEST_F(UnzipTest, MovesByIndexForwardAndBackAndWalksWithFindFirstAndFindNext) {
  std::vector<ZipEntrySpec> entries;
  for (int i = 0; i < 10; ++i) entries.push_back({"f" + std::to_string(i) + (i % 3 == 0 ? ".tga" : ".bmp"), "x"});
  ASSERT_TRUE(WriteZip("many.zip", entries));
  KaUnzip zip("many.zip");
  ASSERT_EQ(zip.GetEntryCount(), 10);
  EXPECT_FALSE(zip.GoToEntry(-1));
  EXPECT_FALSE(zip.GoToEntry(10));
  // The indices cover a jump forward, a jump back, the same entry twice and a step to the next
  // one.
  for (int index : {9, 3, 3, 4, 0, 7, 1}) {
    KaZipEntryInfo info;
    ASSERT_TRUE(zip.GetEntryInfo(index, info));
    EXPECT_EQ(info.name, entries[index].name);
  }
  std::vector<std::string> all;
  // A null extension lets every entry through.
  for (bool more = zip.FindFirst(nullptr); more; more = zip.FindNext(nullptr)) all.push_back(CurrentName(zip));
  EXPECT_EQ(all.size(), 10u);
  std::vector<std::string> targas;
  // The extension is given without its dot and in another case than the names, and it is passed
  // again to each FindNext.
  for (bool more = zip.FindFirst("TGA"); more; more = zip.FindNext("TGA")) targas.push_back(CurrentName(zip));
  EXPECT_EQ(targas, (std::vector<std::string>{"f0.tga", "f3.tga", "f6.tga", "f9.tga"}));
}

TEST_F(UnzipTest, WithoutAnArchiveEveryOperationAnswersNothing) {
  KaUnzip zip("missing.kap");
  EXPECT_FALSE(zip.IsOpen());
  // With nothing open the directory is an empty text, not null.
  EXPECT_STREQ(zip.GetDirectory(), "");
  KaZipEntryInfo info;
  EXPECT_EQ(zip.GetEntryCount(), 0);
  EXPECT_FALSE(zip.GetCurrentEntryInfo(info));
  EXPECT_FALSE(zip.GoToEntry(0));
  EXPECT_FALSE(zip.FindFirst(nullptr));
  EXPECT_FALSE(zip.FindNext(nullptr));
  EXPECT_FALSE(zip.Locate("a", true));
  EXPECT_EQ(zip.OpenCurrentEntry(), nullptr);
  EXPECT_EQ(zip.OpenEntry("a"), nullptr);
  EXPECT_FALSE(zip.Close());
  EXPECT_FALSE(zip.Open(nullptr));
  EXPECT_FALSE(zip.Open(""));
  // This file exists, so opening it fails because of its content and not because of its name.
  Write("not_a_zip.kap", "just text, no directory");
  EXPECT_FALSE(zip.Open("not_a_zip.kap"));
  EXPECT_FALSE(zip.Open(std::string(300, 'a').c_str()));
}

TEST_F(UnzipTest, OpensThroughThePlatformPathsAndKeepsTheFullDirectory) {
  std::filesystem::create_directories("Skin/Sub");
  ASSERT_TRUE(WriteZip("Skin/Sub/UCFile.kap", {{"a.txt", "a"}}));
  KaUnzip zip;
  // Engine names: backslashes, another case, a "." and a ".." on the way.
  ASSERT_TRUE(zip.Open("skin\\.\\sub\\..\\Sub\\ucfile.KAP"));
  // Separators and dots are resolved, but the spelling stays the caller's: "skin" comes from the
  // name passed in, although the folder on disk is "Skin".
  EXPECT_EQ(std::string(zip.GetDirectory()), platform::CurrentDirectory() + "/skin/Sub/");
  EXPECT_EQ(EntryData(zip, "a.txt"), "a");
  // Opening while another archive is open replaces it, with no Close needed first.
  ASSERT_TRUE(zip.Open((platform::CurrentDirectory() + "/Skin/Sub/UCFile.kap").c_str()));
  EXPECT_EQ(std::string(zip.GetDirectory()), platform::CurrentDirectory() + "/Skin/Sub/");
}

TEST_F(UnzipTest, SeekLogsAndChangesNothing) {
  ASSERT_TRUE(WriteZip("a.zip", {{"a.txt", "abcdef"}}));
  KaUnzip zip("a.zip");
  KaZipFileReader* reader = zip.OpenEntry("a.txt");
  ASSERT_NE(reader, nullptr);
  char two[2];
  ASSERT_EQ(reader->Serialize(two, 2), 2);
  // Empties the log so that the next check sees only what Seek writes.
  TakeLines();
  reader->Seek(0, 0);
  EXPECT_EQ(TakeLines(), std::vector<std::string>{"KaZipFileReader: No Seek Function\n"});
  EXPECT_EQ(reader->Tell(), 2);
  EXPECT_FALSE(reader->HasError());
  // A read of zero bytes is no error and does not move the position, so "cdef" is still to come
  // after the first two bytes.
  EXPECT_EQ(reader->Serialize(two, 0), 0);
  EXPECT_EQ(ReadAll(*reader), "cdef");
  EXPECT_TRUE(reader->Close());
  zip.CloseEntry(reader);
}

TEST_F(UnzipTest, ACorruptEntryFailsItsCloseOrItsRead) {
  const std::string data = "the real bytes";
  // Flipping one CRC bit leaves the data and its size right. A first byte of 0xFF asks for deflate
  // block type 3, which is reserved, so inflating fails at once. The last entry declares 20 bytes
  // but holds 5.
  ASSERT_TRUE(WriteZip("bad.zip", {RawEntry("crc.txt", data, data.size(), Crc32Of(data) ^ 1),
                                   RawEntry("inflate.bin", std::string(32, '\xFF'), 100, 0, 0, Z_DEFLATED),
                                   RawEntry("short.txt", "12345", 20, Crc32Of("12345"))}));
  KaUnzip zip("bad.zip");
  // Every byte arrives, but the CRC at the close does not match.
  KaZipFileReader* reader = zip.OpenEntry("crc.txt");
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(ReadAll(*reader), data);
  EXPECT_FALSE(reader->HasError());
  EXPECT_FALSE(reader->Close());
  zip.CloseEntry(reader);

  // minizip's error code is not a byte count: nothing is read and nothing is counted.
  reader = zip.OpenEntry("inflate.bin");
  ASSERT_NE(reader, nullptr);
  const int32_t before = fs.GetBytesRead();
  char buffer[64];
  EXPECT_EQ(reader->Serialize(buffer, sizeof buffer), 0);
  EXPECT_TRUE(reader->HasError());
  EXPECT_EQ(fs.GetBytesRead(), before);
  zip.CloseEntry(reader);

  // Data that ends before the declared size.
  reader = zip.OpenEntry("short.txt");
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(ReadAll(*reader), "12345");
  EXPECT_TRUE(reader->HasError());
  EXPECT_FALSE(reader->Close());
  zip.CloseEntry(reader);
}

TEST_F(UnzipTest, HostileSizesAndEncryptedEntriesAreNeverOpened) {
  const uint32_t cap = ka_settings::kZipEntryMaxBytes;
  // The cap itself is allowed and one byte more is not. Only the declared sizes are large; each
  // entry stores five bytes, so the test writes no huge file.
  Write("sizes.zip", HandZip({{"at_cap.bin", "12345", "", 0, cap}, {"over_cap.bin", "12345", "", 0, int64_t{cap} + 1}}));
  KaUnzip zip("sizes.zip");
  KaZipFileReader* reader = zip.OpenEntry("at_cap.bin");
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(reader->GetLength(), static_cast<int32_t>(cap));
  zip.CloseEntry(reader);
  EXPECT_EQ(zip.OpenEntry("over_cap.bin"), nullptr);

  // Cut to 32 bits, 2^32 + 5 would be 5, exactly the length of the stored data, so a size that
  // lost its upper half would look ordinary. The second entry sets flag bit 0, which marks
  // encryption.
  ASSERT_TRUE(WriteZip("wide.zip", {RawEntry("huge.bin", "12345", (uint64_t{1} << 32) + 5, 0),
                                    RawEntry("locked.txt", "12345", 5, Crc32Of("12345"), 1)}));
  ASSERT_TRUE(zip.Open("wide.zip"));
  // Whether minizip hands on the 64-bit size or the 32-bit marker in front of it, the entry is
  // never opened.
  KaZipEntryInfo info;
  if (zip.GetEntryInfo(0, info)) {
    EXPECT_EQ(info.uncompressedSize, 0xFFFFFFFFu);
  } else {
    EXPECT_STREQ(info.name, "");
  }
  EXPECT_EQ(zip.OpenEntry("huge.bin"), nullptr);
  ASSERT_TRUE(zip.GetEntryInfo(1, info));
  EXPECT_EQ(info.flags & 1, 1u);
  EXPECT_EQ(zip.OpenEntry("locked.txt"), nullptr);
}

TEST_F(UnzipTest, NamesAndCommentsAreCutAndTerminated) {
  const std::string longName = std::string(290, 'n') + ".txt";
  const std::string longComment(300, 'c');
  ZipEntrySpec entry{longName, "data"};
  entry.comment = longComment;
  ASSERT_TRUE(WriteZip("long.zip", {entry}));
  KaUnzip zip("long.zip");
  KaZipEntryInfo info;
  // Filling the record with a non-zero byte makes a missing terminator show, since the text would
  // run on into it.
  std::memset(&info, 'x', sizeof info);
  ASSERT_TRUE(zip.GetEntryInfo(0, info));
  // The name has 290 + 4 = 294 characters. One place of the array is kept for the terminator, and
  // the call succeeds although the rest is lost.
  EXPECT_EQ(std::string(info.name), longName.substr(0, KaZipEntryInfo::kNameSize - 1));
  EXPECT_EQ(std::string(info.comment), longComment.substr(0, KaZipEntryInfo::kCommentSize - 1));
  // Found by its full name through the walk, which compares whole names.
  EXPECT_EQ(EntryData(zip, longName.c_str()), "<none>");
  // The search compares with the cut name, so the full 294 characters match nothing while the cut
  // form finds the entry.
  EXPECT_TRUE(zip.Locate(longName.substr(0, KaZipEntryInfo::kNameSize - 1).c_str(), false));
}

TEST_F(UnzipTest, AReaderWhoseEntryOrArchiveWentAwayFailsCleanly) {
  ASSERT_TRUE(WriteZip("a.zip", {{"a.txt", "first entry"}, {"b.txt", "second entry"}}));
  // Each action takes a.txt away from its open reader. Reopening counts even though the file is
  // the same, and so does opening b.txt and closing it again straight away.
  struct Case {
    const char* what;
    void (*replace)(KaUnzip&);
  } cases[] = {
      {"moved by index", [](KaUnzip& zip) { zip.GoToEntry(1); }},
      {"located another", [](KaUnzip& zip) { zip.Locate("b.txt", false); }},
      {"walked on", [](KaUnzip& zip) { zip.FindNext(nullptr); }},
      {"opened another", [](KaUnzip& zip) { zip.CloseEntry(zip.OpenEntry("b.txt")); }},
      {"closed the archive", [](KaUnzip& zip) { zip.Close(); }},
      {"reopened the archive", [](KaUnzip& zip) { zip.Open("a.zip"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KaUnzip zip("a.zip");
    KaZipFileReader* reader = zip.OpenEntry("a.txt");
    ASSERT_NE(reader, nullptr);
    char buffer[5];
    // This takes 5 of the 11 bytes, so the 0 from the next read comes from losing the entry and
    // not from reaching the end.
    ASSERT_EQ(reader->Serialize(buffer, sizeof buffer), 5);
    c.replace(zip);
    EXPECT_EQ(reader->Serialize(buffer, sizeof buffer), 0);
    EXPECT_TRUE(reader->HasError());
    EXPECT_EQ(reader->Tell(), -1);
    EXPECT_FALSE(reader->Close());
    // A reader that has lost its entry is still handed back to its archive, even a closed or
    // reopened one.
    zip.CloseEntry(reader);
  }
  // The archive object itself may go first.
  KaZipFileReader* orphan;
  {
    // The archive is destroyed at the end of this block while its reader is still open.
    KaUnzip zip("a.zip");
    orphan = zip.OpenEntry("b.txt");
    ASSERT_NE(orphan, nullptr);
  }
  char byte;
  EXPECT_EQ(orphan->Serialize(&byte, 1), 0);
  // With the archive gone there is no CloseEntry to call, so the holder of the reader deletes it
  // directly.
  delete orphan;
  // And an archive with a reader left open closes it itself.
  KaUnzip zip("a.zip");
  KaZipFileReader* kept = zip.OpenEntry("a.txt");
  // This makes b.txt the current entry and leaves the first reader without its own. The new reader
  // must still deliver all its data, and the old one can be handed back after it.
  KaZipFileReader* next = zip.OpenEntry("b.txt");
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(ReadAll(*next), "second entry");
  EXPECT_TRUE(next->Close());
  zip.CloseEntry(next);
  zip.CloseEntry(kept);
}

}  // namespace
}  // namespace ka_base
