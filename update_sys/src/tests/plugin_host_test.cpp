// The plug-in host over real modules built from the public interface (tests/plugins): start-up
// with the interface, the start-game callback, refusals, the order at exit, unloading by path,
// images the loader refuses and where a loaded module lives.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "dll_mem.h"
#include "platform/desktop/message_box.h"
#include "plugin_host.h"
#include "tests/ka_scratch_folder.h"

namespace {

std::string Journal() { return ka_base::KaScratchFolder::Read("plugin_journal.txt"); }

std::string ReadBytes(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class PluginHostTest : public ::testing::Test {
 protected:
  // Whatever a failed test left listed goes before the next test.
  void TearDown() override { ShutdownPlugins(); }

  ka_base::KaScratchFolder folder;
};

TEST_F(PluginHostTest, StartupGetsTheInterfaceAndStartGameCallsTheKeptCallback) {
  ASSERT_TRUE(LoadPluginFile(PLUGIN_CALLBACK));
  // A wrong letter case and another name are refused; the second registration is kept.
  EXPECT_EQ(Journal(), "callback load\ncallback startup 0 1 1 0 count=1\n");
  NotifyPluginsStartGame();
  EXPECT_EQ(Journal(), "callback load\ncallback startup 0 1 1 0 count=1\ncallback startgame second\n");
  ShutdownPlugins();
  // "Shutdown" is handed the interface "Startup" was given, before the module goes.
  EXPECT_EQ(Journal(),
            "callback load\ncallback startup 0 1 1 0 count=1\ncallback startgame second\n"
            "callback shutdown same\ncallback unload\n");
}

TEST_F(PluginHostTest, RefusingStartupLeavesNothingListedOrLoaded) {
  EXPECT_FALSE(LoadPluginFile(PLUGIN_REFUSES));
  EXPECT_EQ(Journal(), "refuses load\nrefuses startup count=1\nrefuses unload\n");
  NotifyPluginsStartGame();
  ShutdownPlugins();
  EXPECT_EQ(Journal(), "refuses load\nrefuses startup count=1\nrefuses unload\n");
}

// Two loads of one file are two modules; at exit each plug-in is shut down once, in load order,
// and unloaded right after; start-game reaches only the plug-ins with a callback.
TEST_F(PluginHostTest, EveryLoadIsItsOwnModuleAndExitGoesInListOrder) {
  ASSERT_TRUE(LoadPluginFile(PLUGIN_CALLBACK));
  ASSERT_TRUE(LoadPluginFile(PLUGIN_QUIET));
  ASSERT_TRUE(LoadPluginFile(PLUGIN_CALLBACK));
  NotifyPluginsStartGame();
  ShutdownPlugins();
  EXPECT_EQ(Journal(),
            "callback load\ncallback startup 0 1 1 0 count=1\n"
            "quiet load\nquiet startup count=1\n"
            "callback load\ncallback startup 0 1 1 0 count=1\n"
            "callback startgame second\ncallback startgame second\n"
            "callback shutdown same\ncallback unload\n"
            "quiet unload\n"
            "callback shutdown same\ncallback unload\n");
  // The list is empty now: a second exit finds nothing.
  const std::string atExit = Journal();
  ShutdownPlugins();
  EXPECT_EQ(Journal(), atExit);
}

TEST_F(PluginHostTest, UnloadTakesTheExactPathOnlyAndSkipsShutdown) {
  ASSERT_TRUE(LoadPluginFile(PLUGIN_CALLBACK));
  std::string upper = PLUGIN_CALLBACK;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  UnloadPluginFile(upper.c_str());
  UnloadPluginFile("plugin_callback.so");
  EXPECT_EQ(Journal(), "callback load\ncallback startup 0 1 1 0 count=1\n");
  UnloadPluginFile(PLUGIN_CALLBACK);
  EXPECT_EQ(Journal(), "callback load\ncallback startup 0 1 1 0 count=1\ncallback unload\n");
  NotifyPluginsStartGame();
  ShutdownPlugins();
  EXPECT_EQ(Journal(), "callback load\ncallback startup 0 1 1 0 count=1\ncallback unload\n");
}

// The module runs from its sealed copy in memory: its code is mapped from the memory file, never
// from the file it was read from.
TEST_F(PluginHostTest, ModuleIsMappedFromMemoryNotFromItsFile) {
  CDllMem dll;
  ASSERT_TRUE(dll.LoadFile(PLUGIN_QUIET));
  const auto address = reinterpret_cast<uintptr_t>(GetProcAddressDirectly(dll.GetModule(), "Startup"));
  ASSERT_NE(address, 0u);
  EXPECT_EQ(GetProcAddressDirectly(dll.GetModule(), "Shutdown"), nullptr);
  EXPECT_EQ(GetProcAddressDirectly(dll.GetModule(), "startup"), nullptr);

  std::ifstream maps("/proc/self/maps");
  std::string line;
  std::string mapping;
  while (std::getline(maps, line)) {
    uintptr_t from = 0;
    uintptr_t to = 0;
    if (std::sscanf(line.c_str(), "%lx-%lx", &from, &to) == 2 && from <= address && address < to) mapping = line;
  }
  EXPECT_NE(mapping.find("/memfd:plugin_quiet.so"), std::string::npos) << mapping;
  EXPECT_EQ(mapping.find(PLUGIN_QUIET), std::string::npos) << mapping;
}

// A 32-bit ELF header written by hand: identification, then type 3 (shared) and machine 3 (i386).
std::string Elf32Header() {
  std::string bytes = std::string("\x7f" "ELF", 4) + '\x01' + '\x01' + '\x01' + std::string(9, '\0');
  bytes += std::string("\x03\x00\x03\x00\x01\x00\x00\x00", 8);
  bytes.resize(52, '\0');
  return bytes;
}

// Images the loader refuses, with their error numbers; none loads anything.
TEST_F(PluginHostTest, ImagesThatAreNoModuleForThisMachineAreRefused) {
  const std::string good = ReadBytes(PLUGIN_QUIET);
  ASSERT_GT(good.size(), 4096u);
  std::string otherMachine = good;
  otherMachine[18] = '\xB7';  // e_machine: another processor
  otherMachine[19] = '\0';
  std::string farHeaders = good;
  farHeaders[32 + 5] = '\x7f';  // e_phoff far past the end
  std::string countOverflow = good;
  countOverflow[56] = '\xff';  // e_phnum 65535
  countOverflow[57] = '\xff';
  struct Case {
    const char* name;
    std::string image;
    int error;
  };
  const Case cases[] = {
      {"empty", "", 1},
      {"text", "this is a text file, not a module\n", 2},
      {"ELF magic only", "\x7f" "ELF", 2},
      {"32-bit", Elf32Header(), 3},
      {"other machine", otherMachine, 4},
      {"headers past the end", farHeaders, 5},
      {"too many headers", countOverflow, 5},
      {"cut after the header", good.substr(0, 64), 5},
      {"cut in the middle", good.substr(0, good.size() / 2), 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::MemoryModule module;
    EXPECT_EQ(LoadQvDllFromMemory(c.image.data(), c.image.size(), "refused", module), c.error);
    EXPECT_EQ(module.handle, nullptr);
  }
  platform::MemoryModule module;
  EXPECT_EQ(LoadQvDllFromMemory(nullptr, 0, "refused", module), 1);
}

TEST_F(PluginHostTest, FilesThatCannotBeLoadedAreRefused) {
  std::ofstream("text.so") << "not a module";
  std::ofstream("elf32.so", std::ios::binary) << Elf32Header();
  platform::MessageBoxRecorder boxes;
  EXPECT_FALSE(LoadPluginFile("text.so"));
  EXPECT_FALSE(LoadPluginFile("elf32.so"));
  EXPECT_FALSE(LoadPluginFile("missing.so"));
  EXPECT_TRUE(boxes.Boxes().empty());

  // A library the module needs is missing: the box says so, and nothing of the module ran.
  EXPECT_FALSE(LoadPluginFile(PLUGIN_NEEDS_LIBRARY));
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_EQ(boxes.Boxes()[0].text, "Can't find required Dll");
  EXPECT_EQ(boxes.Boxes()[0].caption, "Error in LoadQvDllFromMemory()");
  const std::string image = ReadBytes(PLUGIN_NEEDS_LIBRARY);
  platform::MemoryModule module;
  EXPECT_EQ(LoadQvDllFromMemory(image.data(), image.size(), "needs", module), 9);
  EXPECT_EQ(Journal(), "");
}

}  // namespace
