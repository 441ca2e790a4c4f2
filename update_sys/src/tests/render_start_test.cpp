// The renderer's start: where the skin's files come from (loose files before the skin archive),
// the code page, the message table, the script's first run and its failures, the archive's
// images, and StartUp's window, font and install path.
#include <gtest/gtest.h>

#include "math/kam_image.h"
#include "platform/files.h"
#include "platform/registry.h"
#include "render_fixture.h"
#include "system_api.h"

namespace {

using ka_base::ZipEntrySpec;
using platform::MessageIcon;

// Holds msg_error, so boxes are captioned "Error", but not msg_file_not_find, which therefore
// shows up as its bare key.
constexpr const char* kTable = "STRID,LAN\nmsg_error,Error\nmsg_hello,Hi\n";

using RenderStartTest = RenderSkinTest;

TEST_F(RenderStartTest, ASkinArchiveServesTableScriptIncludesAndImagesWhileInitRuns) {
  WriteSkinArchive({
      {"message.csv", kTable},
      {"render.lua", "include('lib.lua'); fromMain = 'yes'; shortAnswer = tostring(include('short.lua'))\n"},
      {"scripts/lib.lua", "fromLib = 'yes'\n"},
      // An entry whose directory declares more bytes than it holds is not read at all.
      ka_base::RawEntry("short.lua", "fromShort = 1", 100, ka_base::Crc32Of("fromShort = 1")),
      {"img/", "", 0x10},
      {"img/Pic.TGA", Tga(2, 3)},
      {"img/note.txt", "not an image"},
      {"img/broken.bmp", "BM not really"},
  });
  ASSERT_TRUE(render.Init());
  EXPECT_EQ(Global("fromMain"), "yes");
  EXPECT_EQ(Global("fromLib"), "yes");
  // The refused include returns nil to the script instead of raising an error, so the main script
  // runs on to its end.
  EXPECT_EQ(Global("shortAnswer"), "nil");
  EXPECT_EQ(Global("fromShort"), "");
  EXPECT_STREQ(GetLanString("msg_hello"), "Hi");
  // The log writes entry paths with backslashes; the number is 1 for the folder entry and 0 for a
  // file.
  EXPECT_EQ(LinesStartingWith("zip 1 img\\\n"), 1);
  EXPECT_EQ(LinesStartingWith("zip 0 img\\Pic.TGA\n"), 1);
  // The image is looked up without its folder, and the upper-case extension does not keep it from
  // being loaded.
  const ka_base::KaImage* image = render.Images().FindArchiveImage("Pic.TGA");
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->GetWidth(), 2);
  EXPECT_EQ(image->GetHeight(), 3);
  EXPECT_EQ(render.Images().FindArchiveImage("note.txt"), nullptr);
  EXPECT_EQ(render.Images().FindArchiveImage("broken.bmp"), nullptr);
  // Once Init has returned the archive is closed: later includes find nothing.
  int32_t size = -1;
  // A failed read leaves the size as it was, so -1 survives.
  EXPECT_EQ(ReadUcFileCallback("lib.lua", &size), nullptr);
  EXPECT_EQ(size, -1);
  EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(RenderStartTest, LooseSkinFilesWinOverTheArchive) {
  // Both places hold both files with different contents, so each value tells which copy was read.
  WriteSkinArchive({{"message.csv", "STRID,LAN\nmsg_hello,archive\n"}, {"render.lua", "who = 'archive'\n"}});
  WriteSkinFile("render.lua", "who = 'loose'\n");
  WriteSkinFile("message.csv", "STRID,LAN\nmsg_hello,loose\n");
  ASSERT_TRUE(render.Init());
  EXPECT_EQ(Global("who"), "loose");
  EXPECT_STREQ(GetLanString("msg_hello"), "loose");
}

TEST_F(RenderStartTest, AnArchiveWithoutMessageTableStartsWithEveryTextItsKey) {
  WriteSkinArchive({{"render.lua", "ok = 1\n"}});
  // Only the script is required of an archive: a table missing there does not stop the start,
  // whereas having neither a loose table nor an archive does.
  ASSERT_TRUE(Start());
  EXPECT_STREQ(GetLanString("msg_error"), "msg_error");
}

TEST_F(RenderStartTest, TheCodePageComesFromTheFirstLineOrElseFromTheScript) {
  struct Case {
    const char* codepage;  // null: no file
    const char* scriptAnswer;
    bool starts;
    const char* expected;
  };
  const std::string longLine(99, 'x');
  const std::string longAnswer(100, 'y');
  const std::string fitting(99, 'y');
  // A first line with text wins over the script, its CR dropped; a blank first line leaves the
  // choice to the script. An empty file or a 99-character line makes Init fail. A script answer
  // may have 99 characters, and one of 100 is dropped without failing Init. A null expected stands
  // for the fitting answer.
  const Case cases[] = {
      {"GBK\r\nignored\n", "'BIG5'", true, "GBK"},
      {"\nGBK\n", "'BIG5'", true, "BIG5"},
      {nullptr, "'BIG5'", true, "BIG5"},
      {nullptr, nullptr, true, ""},
      {nullptr, longAnswer.c_str(), true, ""},
      {nullptr, fitting.c_str(), true, nullptr},
      {"", "'BIG5'", false, ""},
      {longLine.c_str(), "'BIG5'", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.codepage != nullptr ? c.codepage : "(no file)");
    // Removes the previous case's codepage.txt, which would otherwise still decide the cases that
    // have no file.
    std::filesystem::remove_all("ucfile");
    std::string script = "x = 1\n";
    if (c.scriptAnswer != nullptr) {
      // Answers given without quotes get them here, so that the generated function returns a Lua
      // string.
      const std::string answer =
          c.scriptAnswer[0] == '\'' ? c.scriptAnswer : "'" + std::string(c.scriptAnswer) + "'";
      script += "function GetResCodePageStr() return " + answer + " end\n";
    }
    WriteSkin(script);
    if (c.codepage != nullptr) WriteSkinFile("codepage.txt", c.codepage);
    CRender fresh;
    EXPECT_EQ(fresh.Init(), c.starts);
    EXPECT_EQ(fresh.GetCodePage(), c.expected != nullptr ? c.expected : fitting);
    EXPECT_EQ(fresh.HasCodePage(), !fresh.GetCodePage().empty());
    fresh.Shutdown();
  }
  EXPECT_TRUE(boxes.Boxes().empty());  // an unreadable code page ends start-up silently
}

TEST_F(RenderStartTest, AMissingOrBrokenSkinEndsStartUpWithABox) {
  struct Case {
    const char* what;
    const char* table;   // null: none
    const char* script;  // null: none
    const char* logged;  // null: nothing of the renderer's
    const char* boxText;
    const char* boxCaption;
  };
  // The caption shows how far Init came: until a table is loaded msg_error stands for itself,
  // afterwards it reads "Error". A script that does not compile is reported just like a missing
  // one.
  const Case cases[] = {
      {"no table, no archive", nullptr, "x = 1", "Cannot found 'message.csv'.\n", "msg_file_not_find",
       "msg_error"},
      {"table without keys", "ID,LAN\nmsg_error,Error\n", "x = 1", "load [message.csv] file false!\n",
       "msg_file_not_find", "msg_error"},
      {"no script", kTable, nullptr, "Cannot found 'render.lua'.\n", "msg_file_not_find", "Error"},
      {"script does not compile", kTable, "function (", "Cannot found 'render.lua'.\n", "msg_file_not_find",
       "Error"},
      {"first run fails", kTable, "error('boom')", nullptr, nullptr, "Error"},
      {"first run fails without a text", kTable, "error({})", nullptr, "error object is not a string",
       "Error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all("ucfile");
    std::filesystem::create_directories("ucfile");
    // The texts are not tied to one renderer, so a table loaded by an earlier case could otherwise
    // supply the caption here.
    ClearLanTable();
    if (c.table != nullptr) WriteSkinFile("message.csv", c.table);
    if (c.script != nullptr) WriteSkinFile("render.lua", c.script);
    // Earlier cases log the same lines, and the count of 1 below must cover this case alone.
    output->lines.clear();
    platform::MessageBoxRecorder recorder;
    CRender fresh;
    EXPECT_FALSE(fresh.Init());
    if (c.logged != nullptr) EXPECT_EQ(LinesStartingWith(c.logged), 1);
    ASSERT_EQ(recorder.Boxes().size(), 1u);
    const platform::RecordedMessageBox& box = recorder.Boxes()[0];
    if (c.boxText != nullptr) {
      EXPECT_EQ(box.text, c.boxText);
    } else {
      // Lua puts the script position before the text given to error, so only the part "boom" is
      // compared.
      EXPECT_NE(box.text.find("boom"), std::string::npos) << box.text;
    }
    EXPECT_EQ(box.caption, c.boxCaption);
    EXPECT_EQ(box.icon, MessageIcon::kError);
    fresh.Shutdown();
  }
}

TEST_F(RenderStartTest, StartUpMakesTheDefaultWindowFontAndInstallPath) {
  WriteSkin("");
  ASSERT_TRUE(Start());
  ASSERT_NE(Window(), nullptr);
  // A 640 x 480 window centred on a 1024 x 768 screen: (1024 - 640) / 2 = 192 and (768 - 480) / 2
  // = 144.
  EXPECT_EQ(Window()->GetGeometry(), (platform::WindowGeometry{192, 144, 640, 480}));
  EXPECT_TRUE(Window()->IsShown());
  EXPECT_EQ(Window()->Title(), CMainWindow::kTitle);
  EXPECT_EQ(render.Fonts()[0].GetSize(), CRender::kDefaultFontSize);
  EXPECT_EQ(render.Fonts()[0].GetFaceName(), "Arial");
  std::string installPath;
  ASSERT_TRUE(platform::ReadRegistryString(InstallPathKey(), "InstallPath", installPath));
  EXPECT_EQ(installPath, platform::CurrentDirectory());
  EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(RenderStartTest, AnInstallPathThatCannotBeWrittenEndsTheStartBeforeTheWindow) {
  WriteSkin("");
  // No folder can be created under /proc, so writing the registry file fails. Init still succeeds,
  // which shows that the install path is first written in StartUp, ahead of the window and the
  // default image.
  setenv("KA_REGISTRY_FILE", "/proc/no_such_folder/registry", 1);
  ASSERT_TRUE(render.Init());
  EXPECT_FALSE(render.StartUp());
  EXPECT_EQ(Window(), nullptr);
  EXPECT_FALSE(render.HasDefaultImage());
}

TEST_F(RenderStartTest, TheScriptChoosesFontSizeAndFaceAndMayEndTheStart) {
  struct Case {
    const char* table;
    const char* script;
    bool starts;
    int size;
    const char* face;
  };
  // For the face, msg_font_name goes before font_name; the tripled quotes make a key that contains
  // the quotes themselves, "Arial", and without any of these the face is Arial. A GetFontSize that
  // fails or is absent leaves 16. Only the Startup that returns 1 ends the start; one that returns
  // 0 or fails lets it go on.
  const Case cases[] = {
      {"STRID,LAN\nmsg_font_name,Serif\nfont_name,Mono\n", "function GetFontSize() return 20 end", true, 20,
       "Serif"},
      {"STRID,LAN\nfont_name,Mono\n", "function GetFontSize() return 'x' end", true, 0, "Mono"},
      {"STRID,LAN\n\"\"\"Arial\"\"\",Sans\n", "function GetFontSize() error('no') end", true, 16, "Sans"},
      {"STRID,LAN\n", "function Startup() return 0 end", true, 16, "Arial"},
      {"STRID,LAN\n", "function Startup() return 1 end", false, 0, nullptr},
      {"STRID,LAN\n", "function Startup() error('no') end", true, 16, "Arial"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    ClearLanTable();
    WriteSkinFile("message.csv", c.table);
    WriteSkinFile("render.lua", c.script);
    // The main window is shared by all renderers, so one left from the previous case would hide
    // that a refused start opens none.
    TheMainWindow().Destroy();
    CRender fresh;
    ASSERT_TRUE(fresh.Init());
    EXPECT_EQ(fresh.StartUp(), c.starts);
    EXPECT_EQ(TheMainWindow().GetWindow() != nullptr, c.starts);
    // A null face marks the case whose start is refused, where the font is not checked.
    if (c.face != nullptr) {
      EXPECT_EQ(fresh.Fonts()[0].GetSize(), c.size);  // a text answer reads as 0
      EXPECT_EQ(fresh.Fonts()[0].GetFaceName(), c.face);
    }
    fresh.Shutdown();
  }
  // Errors in GetFontSize and Startup pass without a box, unlike an error in the script's first
  // run.
  EXPECT_TRUE(boxes.Boxes().empty());
}

}  // namespace
