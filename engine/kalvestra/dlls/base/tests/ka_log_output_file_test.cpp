// File log outputs over the engine's file system: the file is opened through the base's file
// system (or a disk one of the output's own), shared for reading only, given back when the output
// goes, and a write that fails and is logged does not come back round for ever.
#include "ka_log_output_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "ka_archive_file.h"
#include "ka_file_fixture.h"
#include "ka_log.h"

namespace ka_base {
namespace {

using Lines = std::vector<std::string>;

const std::string kRunSeparator = std::string(47, '-') + "\n";

class LogFileTest : public FileSystemTest {};

TEST_F(LogFileTest, WritesThroughTheBaseFileSystem) {
  ASSERT_TRUE(fs.MakeDir("Logs", false));
  const int32_t writtenBefore = fs.GetBytesWritten();
  {
    // A Windows name, found in the folder of another case as the file system finds it.
    SmartPtr<KaLogOutput> out = CreateFileOutput("file", "logs\\run.log", true);
    ASSERT_FALSE(out.IsNull());
    out->SetPattern("%m");
    out->Write(KaLogRecord{"root", "line\n", "test", 0, 3, 0});
    EXPECT_EQ(Read("Logs/run.log"), kRunSeparator + "line\n");  // flushed line by line
  }
  EXPECT_EQ(fs.GetBytesWritten() - writtenBefore, static_cast<int32_t>(kRunSeparator.size() + 5));
  EXPECT_TRUE(TakeLines().empty());
}

TEST_F(LogFileTest, OthersMayReadButNotWriteWhileTheFileIsOpen) {
  {
    SmartPtr<KaLogOutput> out = CreateFileOutput("file", "run.log", false);
    ASSERT_FALSE(out.IsNull());
    KaArchive* reader = fs.OpenRead("run.log", KaFile::kQuiet);
    EXPECT_NE(reader, nullptr);
    fs.ReleaseArchive(reader);
    EXPECT_EQ(fs.OpenWrite(0, "run.log", KaFile::kQuiet, 0), nullptr);
  }
  // Released with the output.
  KaArchive* writer = fs.OpenWrite(0, "run.log", KaFile::kQuiet, 0);
  EXPECT_NE(writer, nullptr);
  fs.ReleaseArchive(writer);
}

TEST_F(LogFileTest, WithoutABaseFileSystemTheOutputHasADiskOneOfItsOwn) {
  kaSetBaseFileSystem(nullptr);
  SmartPtr<KaLogOutput> out = CreateFileOutput("file", "run.log", false);
  ASSERT_FALSE(out.IsNull());
  out->SetPattern("%m");
  out->Write(KaLogRecord{"root", "line\n", "test", 0, 3, 0});
  EXPECT_EQ(Read("run.log"), "line\n");
  EXPECT_EQ(kaGetBaseFileSystem(), nullptr);  // nothing is installed behind the caller's back
}

TEST_F(LogFileTest, AFileThatCannotBeOpenedIsLoggedByTheFileSystem) {
  EXPECT_TRUE(CreateFileOutput("file", "no_such_dir\\run.log", true).IsNull());
  EXPECT_EQ(TakeLines(), Lines({"KaFile: File open failed: no_such_dir\\run.log\n"}));
  EXPECT_FALSE(Exists("no_such_dir"));
}

// A file system whose log files cannot be written: the writer is the disk's own, over a stream
// that refuses writes, so each line fails and is logged as the disk logs it.
class UnwritableFileSystem : public KaFileAnsi {
 public:
  ~UnwritableFileSystem() override { Shutdown(); }
  KaArchive* OpenWrite(int32_t, const char* name, uint32_t, int32_t) override {
    std::fclose(std::fopen(name, "wb"));
    return new KaArchiveFileWriter(std::fopen(name, "rb"));
  }
};

TEST_F(LogFileTest, AFailingWriteThatIsLoggedDoesNotLoop) {
  const std::string failed = "KaArchiveFileReader: fwrite Failed: Length=4 pError=1\n";
  // Where the file output hangs and which logger writes; what the root's recording output sees.
  const struct {
    bool onRoot;
    bool fromChild;
    Lines lines;
  } cases[] = {
      // The root writes and drops the failure logged from inside its own output.
      {true, false, {"msg\n"}},
      // The child writes, the root's outputs get the line; the failure is logged to the root,
      // whose output fails once more, and that failure is dropped.
      {true, true, {"msg\n", failed}},
      // The child's own output fails; the failure goes to the root like any message.
      {false, true, {failed, "msg\n"}},
  };
  for (const auto& c : cases) {
    UnwritableFileSystem unwritable;
    kaSetBaseFileSystem(&unwritable);
    SmartPtr<KaLog> child = log->GetChild("Base");
    KaLog* holder = c.onRoot ? log.Get() : child.Get();
    ASSERT_TRUE(AddFileOutput(holder, "file", "run.log", false));
    kaSetBaseFileSystem(&fs);
    holder->FindOutput("file")->SetPattern("%m");

    KaLog::Error(c.fromChild ? child.Get() : log.Get(), "msg\n");
    EXPECT_EQ(TakeLines(), c.lines) << c.onRoot << c.fromChild;

    // The stream's error shows again when the file is given back; that line is logged too.
    holder->RemoveOutput("file");
    EXPECT_EQ(TakeLines(), Lines({"KaArchiveFileReader: fclose Failed: pError=1\n"}));
    log->RemoveChild("Base");
  }
}

}  // namespace
}  // namespace ka_base
