/*
 * Checks the table that turns message keys into texts, loaded from a CSV file or an archive. The
 * table is global and outlives a test, so it is emptied on both sides of each one. Files are
 * written into a scratch folder and loaded, then lookups and captured log lines are compared. A
 * key that is not in the table is answered with the key itself, which is how the tests tell an
 * absent row from one with an empty text.
 */
#include "game_res_table.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "ka_base.h"
#include "ka_log.h"
#include "tests/ka_log_recording_output.h"
#include "tests/ka_runtime_fixture.h"
#include "tests/ka_scratch_folder.h"

namespace {

using ka_base::BytesArchive;
using ka_base::KaLogOutput;
using ka_base::RecordingOutput;
using ka_base::SmartPtr;

// A running base over the disk of a scratch folder, with the root logger's lines captured.
class LanTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearLanTable();
    ASSERT_TRUE(ka_base::kaBaseInit("+[script]\n", nullptr, 0)) << ka_base::kaGetLastBaseError();
    output = new RecordingOutput("capture");
    ka_base::kaGetBase()->GetLog()->AddOutput(SmartPtr<KaLogOutput>(output));
  }
  void TearDown() override {
    // The release also frees the logger and the output it owns, so Lines() must not be used after
    // this.
    ka_base::kaBaseRelease();
    ClearLanTable();
  }

  // Binary mode keeps the line ends as written, so the \r\n rows reach the parser unchanged on
  // every platform.
  static void WriteFile(const char* name, const std::string& text) { std::ofstream(name, std::ios::binary) << text; }
  std::vector<std::string>& Lines() { return output->lines; }

  ka_base::KaScratchFolder folder;
  RecordingOutput* output = nullptr;  // owned by the root logger
};

TEST_F(LanTableTest, AMissingKeyIsAnsweredWithTheCallersOwnPointer) {
  const char key[] = "msg_nowhere";
  // Compares the pointers, not the characters: the caller gets back the very array it passed in.
  EXPECT_EQ(GetLanString(key), key);
  EXPECT_EQ(GetLanString(nullptr), nullptr);
}

TEST_F(LanTableTest, LoadsKeysAndTextsFromTheFile) {
  WriteFile("message.csv",
            "STRID,LAN,OTHER\r\n"
            "msg_error,Error,x\r\n"
            "msg_warning,\r\n"
            ",orphan\r\n"
            "msg_quoted,\"a, b\nc\"\r\n"
            "msg_short\r\n");
  ASSERT_TRUE(LoadLanTableFromFile("message.csv"));
  // A row with an empty or missing text field is kept with an empty text. The quoted field keeps
  // its comma and line break, and none of these rows is logged.
  EXPECT_STREQ(GetLanString("msg_error"), "Error");
  EXPECT_STREQ(GetLanString("msg_warning"), "");
  EXPECT_STREQ(GetLanString("msg_quoted"), "a, b\nc");
  EXPECT_STREQ(GetLanString("msg_short"), "");
  EXPECT_STREQ(GetLanString(""), "");
  EXPECT_TRUE(Lines().empty());
}

TEST_F(LanTableTest, TheFirstOfTwoRowsWinsAndBothDuplicateLinesAreLogged) {
  WriteFile("message.csv", "STRID,LAN\nmsg_error,first\nmsg_error,second\n");
  ASSERT_TRUE(LoadLanTableFromFile("message.csv"));
  EXPECT_STREQ(GetLanString("msg_error"), "first");
  // One repeated key gives two lines in this order, while the load still succeeds.
  EXPECT_EQ(Lines(), (std::vector<std::string>{"res 'message.csv' id 'msg_error' dup.\n",
                                               "Lan 'message.csv' id msg_error dup.\n"}));
}

TEST_F(LanTableTest, ColumnsAreNamedByTheFirstLineEvenWhenTheHeaderComesLater) {
  WriteFile("comment.csv", "# texts of the launcher\nSTRID,LAN\nmsg_error,Error\n");
  EXPECT_TRUE(LoadLanTableFromFile("comment.csv"));
  // The comment line was taken for the column names, so the load reports success although the key
  // below the real header is not found.
  EXPECT_STREQ(GetLanString("msg_error"), "msg_error");
}

TEST_F(LanTableTest, WithoutATextColumnEveryKeyIsEmpty) {
  WriteFile("keys.csv", "STRID,ENG\nmsg_error,Error\n");
  ASSERT_TRUE(LoadLanTableFromFile("keys.csv"));
  // An empty answer, not the key: the row was stored, only its text is lacking.
  EXPECT_STREQ(GetLanString("msg_error"), "");
}

TEST_F(LanTableTest, ATableWithoutKeysOrFileFails) {
  WriteFile("nokey.csv", "ID,LAN\nmsg_error,Error\n");
  EXPECT_FALSE(LoadLanTableFromFile("nokey.csv"));
  EXPECT_FALSE(LoadLanTableFromFile("missing.csv"));
  // A null archive is refused like a missing file, and the table stays empty after all three
  // failures.
  EXPECT_FALSE(LoadLanTableFromPack(nullptr));
  EXPECT_STREQ(GetLanString("msg_error"), "msg_error");
}

TEST_F(LanTableTest, AnArchiveTableIsNamedArc) {
  BytesArchive archive("STRID,LAN\nmsg_ok,OK\nmsg_ok,again\n");
  ASSERT_TRUE(LoadLanTableFromPack(&archive));
  EXPECT_STREQ(GetLanString("msg_ok"), "OK");
  EXPECT_EQ(Lines(), (std::vector<std::string>{"res 'arc' id 'msg_ok' dup.\n", "Lan 'arc' id msg_ok dup.\n"}));
}

// A text is handed out as a format only if its conversions equal the caller's list; otherwise the
// key is returned. "%s%s%n" asks for more than the one "%s" offered, and "100%" ends in an
// unfinished conversion, so it fails even against an empty list. Flags, width, precision and
// length are dropped before comparing, and "%%" does not count: "%-5.2s at %ld %%" becomes "%s%d".
TEST_F(LanTableTest, ATextServesAsAFormatOnlyWithTheCallersConversions) {
  WriteFile("message.csv",
            "STRID,LAN\n"
            "msg_one,\"file %s missing\"\n"
            "msg_two,\"%s then %d%%\"\n"
            "msg_bad,\"%s%s%n\"\n"
            "msg_cut,\"100%\"\n");
  ASSERT_TRUE(LoadLanTableFromFile("message.csv"));
  EXPECT_STREQ(GetLanFormat("msg_one", "%s"), "file %s missing");
  EXPECT_STREQ(GetLanFormat("msg_two", "%s%d"), "%s then %d%%");
  EXPECT_STREQ(GetLanFormat("msg_bad", "%s"), "msg_bad");
  EXPECT_STREQ(GetLanFormat("msg_one", ""), "msg_one");
  EXPECT_STREQ(GetLanFormat("msg_cut", ""), "msg_cut");
  EXPECT_STREQ(GetLanFormat("msg_absent", "%s"), "msg_absent");
  EXPECT_EQ(FormatConversions("%-5.2s at %ld %%"), "%s%d");
}

}  // namespace
