#include "ka_base.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "ka_base_imp.h"
#include "ka_class_type.h"
#include "ka_command.h"
#include "ka_encoding_mgr.h"
#include "ka_engine.h"
#include "ka_event.h"
#include "ka_event_broadcast.h"
#include "ka_file.h"
#include "ka_ini.h"
#include "ka_log.h"
#include "ka_log_recording_output.h"
#include "ka_memory_manager.h"
#include "ka_named_node.h"
#include "ka_object.h"
#include "ka_process.h"
#include "ka_scratch_folder.h"
#include "ka_xml_doc.h"
#include "ka_xml_node.h"
#include "platform/clock.h"
#include "platform/system_info.h"

namespace ka_base {
namespace {

// The updater's built-in configuration, line for line.
const char kNormalConfiguration[] =
    "+[base]\n"
    "Name = \"game\"\n"
    "[base.memory]\n"
    "MemBreak    = 0\n"
    "LeakBreak   = false\n"
    "DumpMemLeak = false\n"
    "[base.log]\n"
    "Console = false\n"
    "File = false\n"
    "[base.engine]\n"
    "Net = \"local,KA_NetDeviceStd\"\n"
    "Script = \"local,KaScriptMgr\"\n"
    "[script]\n"
    "language = \"lua\"\n"
    "log = \"true\"\n";

// The normal configuration with one text replaced.
std::string NormalWith(const char* from, const char* to) {
  // The searched text has to occur in the configuration: with no match find gives npos and replace
  // throws std::out_of_range. Only the first match changes, so the text must be specific enough,
  // as "Console = false" is.
  std::string text = kNormalConfiguration;
  text.replace(text.find(from), std::strlen(from), to);
  return text;
}

// What the stand-in engines did, in order.
std::vector<std::string> g_calls;
// When set, the network engine's Startup fails with this reason.
const char* g_netFailure = nullptr;

// Stand-ins registered under the class names of the updater's two engines: like the real ones,
// the network device is named "net" and alone asks for ticks, and the script manager reads its
// [script] section at start-up.
class KA_NetDeviceStd : public KaEngine {
  KA_OBJECT_DECLARE(KA_NetDeviceStd)
 public:
  KA_NetDeviceStd() { std::strcpy(m_name, "net"); }
  ~KA_NetDeviceStd() override { g_calls.push_back("delete net"); }
  // A failing start writes its reason into the caller's buffer, cut to size, and records no call.
  // The base puts that reason behind its own message: "no network" becomes "Startup engine [net]
  // failed.\n  -> no network".
  bool Startup(KaIni*, char* error, int32_t size) override {
    if (g_netFailure) {
      std::snprintf(error, static_cast<size_t>(size), "%s", g_netFailure);
      return false;
    }
    g_calls.push_back("start net");
    return true;
  }
  void Shutdown() override { g_calls.push_back("shutdown net"); }
  // The elapsed milliseconds go into the record, so a test sees both that the tick arrived and
  // which interval it carried, such as "tick net 250".
  void Tick(uint32_t elapsed) override { g_calls.push_back("tick net " + std::to_string(elapsed)); }
  bool WantsTick() override { return true; }
};
KA_OBJECT_IMPLEMENT(KA_NetDeviceStd, KaEngine, nullptr, nullptr)

class KaScriptMgr : public KaEngine {
  KA_OBJECT_DECLARE(KaScriptMgr)
 public:
  KaScriptMgr() { std::strcpy(m_name, "KaScriptMgr"); }
  ~KaScriptMgr() override { g_calls.push_back("delete KaScriptMgr"); }
  bool Startup(KaIni* config, char*, int32_t) override {
    // A null result is recorded as "?", because building a std::string from a null pointer is
    // undefined. With the normal configuration the entry reads "start KaScriptMgr lua", which
    // shows that the engine gets the whole configuration and not just the [base] sections.
    const char* language = config->GetValue("script", "language");
    g_calls.push_back(std::string("start KaScriptMgr ") + (language ? language : "?"));
    return true;
  }
  void Shutdown() override { g_calls.push_back("shutdown KaScriptMgr"); }
};
KA_OBJECT_IMPLEMENT(KaScriptMgr, KaEngine, nullptr, nullptr)

// An object class whose variables come from the external variable table.
class BaseTestObject : public KaObject {
  KA_OBJECT_DECLARE(BaseTestObject)
};
KA_OBJECT_IMPLEMENT(BaseTestObject, KaObject, nullptr, nullptr)

// An engine variable the console may show and set (privilege 0).
KaStaticVar g_varBaseTestSpeed("base_test_speed", KaVar::Privilege(0), 5, 0, -1);

KaEventDef g_evBaseTestPing("BaseTestPing", "d");
std::vector<int> g_pings;
// Arguments arrive as an array of uintptr_t. The posts in these tests pass one Int, so only
// args[0] may be read, and it is cast back to int.
void OnPing(const uintptr_t* args) { g_pings.push_back(static_cast<int>(args[0])); }

// Keeps the interval of each update in order. The vector is read through the test's own pointer,
// so the test must hold a SmartPtr to the process.
class CountingProcess : public KaProcess {
 public:
  void OnUpdate(uint32_t milliseconds) override { updates.push_back(milliseconds); }
  std::vector<uint32_t> updates;
};

// No leak report file from the tests: a test run alone may start no base that turns it off.
[[maybe_unused]] const bool g_noLeakReport = [] {
  // The manager is initialised before it is fetched. The lambda runs as the initialiser of a
  // namespace-scope constant, which exists only for this side effect; that is why it is marked
  // maybe_unused.
  kaMemoryManagerInit();
  kaGetMemoryManager()->SetDumpMemLeak(false);
  return true;
}();

// A millisecond counter the test moves by hand.
uint32_t g_counter = 5000;
// Returns the counter unchanged, so time stands still until a test adds to g_counter.
uint32_t TestCounter() { return g_counter; }

// A logger whose lines a test can read.
struct RecordingLog {
  // The raw pointer is kept because the output is handed over to the logger here. It may be used
  // only while the logger lives, which the log member next to it ensures for as long as this
  // struct exists.
  RecordingLog() : log(CreateLog("test output")), output(new RecordingOutput("record")) {
    log->AddOutput(SmartPtr<KaLogOutput>(output));
  }
  SmartPtr<KaLog> log;
  RecordingOutput* output;  // owned by the logger
};

// Gives each test empty records, an empty last error and no existing base.
class BaseTest : public testing::Test {
 protected:
  void SetUp() override {
    g_calls.clear();
    g_netFailure = nullptr;
    g_pings.clear();
    // The last-error text outlives every base: each test starts from an empty one.
    kaGetBase()->SetLastError(nullptr, true);
    // Asking for the base above creates one when there is none, so it is released again and the
    // test begins without an instance.
    kaBaseRelease();
  }
  // Runs also when a failed ASSERT has left the test body early. A test that has already released
  // the base does no harm, since a release without a base does nothing and answers true.
  void TearDown() override { kaBaseRelease(); }
};

// Everything the base installs for the rest of the library is gone again.
void ExpectNothingInstalled() {
  // These are process-wide pointers and flags. One left set would point into a base that is gone,
  // or make the next start look as if something were already installed.
  EXPECT_EQ(kaGetBaseLog(), nullptr);
  EXPECT_EQ(GetEngineLog(), nullptr);
  EXPECT_EQ(kaGetEncodingMgr(), nullptr);
  EXPECT_EQ(kaGetBaseFileSystem(), nullptr);
  EXPECT_FALSE(kaEventIsStarted());
  EXPECT_FALSE(KaClassType::IsInitialised());
}

TEST_F(BaseTest, HostRunsTheUpdatersConfiguration) {
  const platform::TestClock clock = {&TestCounter, nullptr};
  platform::SetTestClock(&clock);
  // Restarting after the test clock is in place makes the counter's present value, 5000, the new
  // starting point. That is why the first tick below reports 0 and not 5000.
  kaRestartWallClock();

  ASSERT_TRUE(kaBaseInit(kNormalConfiguration, nullptr, 0)) << kaGetLastBaseError();
  KaBase* base = kaGetBase();
  EXPECT_STREQ(base->GetName(), "game");
  // The text is kept as it was given, including the leading plus sign.
  EXPECT_EQ(base->GetConfig(), KaStr(kNormalConfiguration));
  // Engines start in the order of their keys in [base.engine]: Net first, then Script.
  EXPECT_THAT(g_calls, testing::ElementsAre("start net", "start KaScriptMgr lua"));
  EXPECT_STREQ(base->GetLastError(), "");
  ASSERT_NE(FindEngine(*base->GetEngineList(), "net"), nullptr);
  ASSERT_NE(FindEngine(*base->GetEngineList(), "KaScriptMgr"), nullptr);
  // Console and File are off: the root logger has no output.
  EXPECT_TRUE(base->GetLog()->FindOutput("console").IsNull());
  EXPECT_TRUE(base->GetLog()->FindOutput("log").IsNull());
  EXPECT_EQ(GetEngineLog(), base->GetLog().Get());
  EXPECT_EQ(kaGetEncodingMgr(), base->GetEncodingMgr());
  EXPECT_EQ(kaGetBaseFileSystem(), base->GetFileSystem());
  EXPECT_FALSE(kaGetMemoryManager()->LeakBreak());

  // A command line now, and one queued for the next tick.
  RecordingLog out;
  EXPECT_TRUE(base->ExecuteCommand("var base_test_speed = 8", out.log));
  EXPECT_THAT(out.output->lines, testing::ElementsAre("    [0]'base_test_speed' = 8\n"));
  EXPECT_EQ(g_varBaseTestSpeed.GetInt(), 8);
  // False does not mean that the command was lost: nothing is written yet, and its output line
  // appears after the next Tick.
  EXPECT_FALSE(base->QueueCommand("var base_test_speed pv", out.log));
  EXPECT_EQ(out.output->lines.size(), 1u);

  // An event posted now and one posted for 100 ms later.
  base->GetEventBroadcast()->ConnectFunction(&g_evBaseTestPing, &OnPing);
  // The second argument is the delay in milliseconds and the third the number of arguments that
  // follow.
  EXPECT_TRUE(base->GetEventBroadcast()->Post(&g_evBaseTestPing, 0, 1, KaArg::Int(1)));
  EXPECT_TRUE(base->GetEventBroadcast()->Post(&g_evBaseTestPing, 100, 1, KaArg::Int(2)));
  // The test keeps its own reference, so the process can still be examined after the base has been
  // released.
  SmartPtr<KaProcess> process(new CountingProcess());
  base->GetProcessList()->Attach(process);

  // Drops the start entries, so that the comparison after the two ticks sees tick entries only.
  g_calls.clear();
  EXPECT_TRUE(base->Tick());
  EXPECT_THAT(out.output->lines,
              testing::ElementsAre("    [0]'base_test_speed' = 8\n", "    'base_test_speed' pv = 0"));
  EXPECT_THAT(g_pings, testing::ElementsAre(1));
  // Moves time past the 100 ms delay, so the second event is due. The network engine and the
  // process are both given the full 250 ms since the tick before.
  g_counter += 250;
  EXPECT_TRUE(base->Tick());
  EXPECT_THAT(g_pings, testing::ElementsAre(1, 2));
  EXPECT_THAT(g_calls, testing::ElementsAre("tick net 0", "tick net 250"));
  EXPECT_THAT(static_cast<CountingProcess*>(process.Get())->updates, testing::ElementsAre(0u, 250u));

  g_calls.clear();
  EXPECT_TRUE(kaBaseRelease());
  // Release runs against the start order, and one engine is shut down and deleted before the next
  // is touched. An engine started later can thus still rely on the earlier ones while it shuts
  // down.
  EXPECT_THAT(g_calls, testing::ElementsAre("shutdown KaScriptMgr", "delete KaScriptMgr", "shutdown net",
                                            "delete net"));
  // Releasing the base also detaches processes that were still running.
  EXPECT_FALSE(process->IsAttached());
  ExpectNothingInstalled();

  // Null takes the test clock away, and restarting the wall clock keeps later intervals from being
  // measured against the hand-moved counter.
  platform::SetTestClock(nullptr);
  kaRestartWallClock();
}

// One start that must fail, with the exact error text and engine calls it has to leave behind.
struct FailingStart {
  const char* name;
  // A leading plus sign marks configuration text. Without it the string is taken as a file name,
  // as in the "missing file" case.
  std::string config;
  const char* netFailure;
  const char* lastError;
  std::vector<std::string> calls;  // what the engines did before the base was released
};

TEST_F(BaseTest, FailingConfigurationsLeaveTheirLastErrorAndNoBase) {
  // The expected calls show how far each start came. When the script engine cannot be created, the
  // network engine is already running and is shut down and deleted. When the network engine's own
  // start fails, it is deleted without a shutdown, and the script engine is never started.
  const FailingStart cases[] = {
      {"missing file",
       "no_such_configuration.ini",
       nullptr,
       "Configuration file 'no_such_configuration.ini' open failed\n",
       {}},
      {"bad text", "+[base\n", nullptr, "Configuration string error\n", {}},
      {"unknown engine class",
       NormalWith("local,KaScriptMgr", "local,KaScriptMgrX"),
       nullptr,
       "Local engine [Script] class [KaScriptMgrX] not found.",
       {"start net", "shutdown net", "delete net"}},
      {"engine not local",
       NormalWith("local,KaScriptMgr", "remote,KaScriptMgr"),
       nullptr,
       "Create engine [Script] instance failed.",
       {"start net", "shutdown net", "delete net"}},
      {"engine fails",
       kNormalConfiguration,
       "no network",
       "Startup engine [net] failed.\n  -> no network",
       {"delete net"}},
  };
  for (const FailingStart& c : cases) {
    SCOPED_TRACE(c.name);
    g_calls.clear();
    g_netFailure = c.netFailure;
    // No release stands between this call and the checks, so the clean-up they verify is done by
    // the failing kaBaseInit itself. The error text must still be readable afterwards.
    EXPECT_FALSE(kaBaseInit(c.config.c_str(), nullptr, 0));
    EXPECT_STREQ(kaGetLastBaseError(), c.lastError);
    EXPECT_THAT(g_calls, testing::ElementsAreArray(c.calls));
    ExpectNothingInstalled();
  }

  // The base starts again after every kind of failure, its variables registered anew.
  g_netFailure = nullptr;
  ASSERT_TRUE(kaBaseInit(kNormalConfiguration, nullptr, 0)) << kaGetLastBaseError();
  EXPECT_NE(kaGetVarMgr()->Find("opening_files", 9), nullptr);
  EXPECT_NE(kaGetVarMgr()->Find("base_test_speed", 0), nullptr);
}

TEST_F(BaseTest, StartErrorsAreLoggedOnceTheLogIsReady) {
  // The configuration is read before logging is set up: its error is only kept.
  testing::internal::CaptureStdout();
  // Console output is asked for here, but the unclosed "[base" makes the whole text invalid, so
  // the request never takes effect and stdout stays empty.
  EXPECT_FALSE(kaBaseInit("+[base.log]\nConsole = true\n[base\n", nullptr, 0));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_STREQ(kaGetLastBaseError(), "Configuration string error\n");

  // An engine starts after it: its error reaches the console output as well.
  g_netFailure = "no network";
  // Capturing has to begin before the start, because the error is written during kaBaseInit.
  testing::internal::CaptureStdout();
  EXPECT_FALSE(kaBaseInit(NormalWith("Console = false", "Console = true").c_str(), nullptr, 0));
  EXPECT_THAT(testing::internal::GetCapturedStdout(),
              testing::HasSubstr("Startup engine [net] failed.\n  -> no network"));
}

TEST_F(BaseTest, DestroyingABaseThatWasNotShutDownFailsItsAssertion) {
  // The report names the manager that Shutdown should have released.
  EXPECT_DEATH(
      {
        KaBase* base = kaGetBase();
        base->Init("+[base]\n", nullptr, 0);
        try {
          // The statement runs in a child process, so the parent's base is not affected. If the
          // assertion arrives as a thrown text, it is swallowed and the abort below still ends the
          // child; EXPECT_DEATH needs both that end and the matching text on stderr.
          delete base;
        } catch (const char*) {
        }
        std::abort();
      },
      "Assert: pCmdMgr==NULL");
}

TEST_F(BaseTest, NullConfigurationTouchesNothingAndTheBaseStartsLater) {
  // What others installed before must survive a base that failed before creating anything.
  SmartPtr<KaLog> hostLog = CreateLog("host");
  kaSetEngineLog(hostLog.Get());
  // A local object owned by the test. Its address is installed globally, so it must be uninstalled
  // before the test ends.
  KaEncodingMgr hostEncodings;
  kaSetEncodingMgr(&hostEncodings);
  KaFile* hostFiles = kaCreateFileSystem();
  kaSetBaseFileSystem(hostFiles);
  KaNamedNode::Root().AddChild(new KaNamedNode("kept"));

  EXPECT_FALSE(kaBaseInit(nullptr, nullptr, 0));
  EXPECT_STREQ(kaGetLastBaseError(), "The kaBaseInit first parameter of the configuration file must");
  EXPECT_EQ(GetEngineLog(), hostLog.Get());
  EXPECT_EQ(kaGetEncodingMgr(), &hostEncodings);
  EXPECT_EQ(kaGetBaseFileSystem(), hostFiles);
  // The one child is the "kept" node added above, so the failed start has not cleared the tree.
  EXPECT_EQ(KaNamedNode::Root().CountChildren(), 1);
  EXPECT_FALSE(kaEventIsStarted());

  // The host's objects are uninstalled before they are destroyed, so no global pointer outlives
  // its object and the start below finds nothing installed.
  kaSetEngineLog(nullptr);
  kaSetEncodingMgr(nullptr);
  kaSetBaseFileSystem(nullptr);
  hostEncodings.Clear();
  delete hostFiles;

  ASSERT_TRUE(kaBaseInit(kNormalConfiguration, nullptr, 0)) << kaGetLastBaseError();
  EXPECT_TRUE(kaBaseRelease());
  // A full start and release empties the tree, including the "kept" node that the failed start had
  // left alone.
  EXPECT_EQ(KaNamedNode::Root().CountChildren(), 0);
}

// A configuration with none of the [base] sections is valid: the name falls back to "base", no
// engine is created, neither console nor file output is attached, and the log level is 7.
TEST_F(BaseTest, ConfigurationWithoutBaseSectionsGivesDefaults) {
  ASSERT_TRUE(kaBaseInit("+[script]\nlanguage = \"lua\"\n", nullptr, 0)) << kaGetLastBaseError();
  KaBase* base = kaGetBase();
  EXPECT_STREQ(base->GetName(), "base");
  EXPECT_TRUE(base->GetEngineList()->IsEmpty());
  EXPECT_TRUE(base->GetLog()->FindOutput("console").IsNull());
  EXPECT_TRUE(base->GetLogFileNamePattern().IsEmpty());
  EXPECT_EQ(base->GetLog()->GetLevel(), 7);
}

TEST_F(BaseTest, GivenFileSystemIsStartedAndNotOwned) {
  KaFile* files = kaCreateFileSystem();
  // The third argument is a number that the base stores and hands back through GetUserValue.
  ASSERT_TRUE(kaBaseInit("+[base]\n", files, 7));
  EXPECT_EQ(kaGetBase()->GetFileSystem(), files);
  EXPECT_EQ(kaGetBase()->GetUserValue(), 7);
  kaBaseRelease();
  // Still ours to use and to delete.
  EXPECT_TRUE(files->IsDirectory("."));
  delete files;
}

TEST_F(BaseTest, ConfigurationIsReadFromAFile) {
  KaScratchFolder folder;
  // The stream is a temporary, so it is closed at the end of this statement and the file is
  // complete before kaBaseInit reads it.
  std::ofstream("game.ini") << "[base]\nName = \"fromfile\"\n[base.memory]\nDumpMemLeak = false\n";
  ASSERT_TRUE(kaBaseInit("game.ini", nullptr, 0)) << kaGetLastBaseError();
  EXPECT_STREQ(kaGetBase()->GetName(), "fromfile");
}

TEST_F(BaseTest, BadConfigurationFileReportsTheReadersText) {
  KaScratchFolder folder;
  std::ofstream("bad.ini") << "[base\n";
  EXPECT_FALSE(kaBaseInit("bad.ini", nullptr, 0));
  const std::string error = kaGetLastBaseError();
  EXPECT_THAT(error, testing::StartsWith("Configuration file 'bad.ini' open failed\n"));
  // The reader's own explanation must follow the first line. For a file that does not exist there
  // is no such addition, as the "missing file" case above shows.
  EXPECT_GT(error.size(), std::strlen("Configuration file 'bad.ini' open failed\n"));
}

TEST_F(BaseTest, LogKeysSetLevelAndOutputs) {
  KaScratchFolder folder;
  ASSERT_TRUE(kaBaseInit("+[base]\nName = \"game\"\n[base.log]\nPriority = 3\nConsole = true\nFile = true\n",
                         nullptr, 0));
  KaBase* base = kaGetBase();
  EXPECT_EQ(base->GetLog()->GetLevel(), 3);
  EXPECT_FALSE(base->GetLog()->FindOutput("console").IsNull());
  ASSERT_FALSE(base->GetLog()->FindOutput("log").IsNull());

  const std::string pattern = base->GetLogFileNamePattern().c_str();
  // The two %s are kept in the pattern and filled in by MakeLogFileName: the first takes the name,
  // the second the number in brackets, or nothing for 0.
  EXPECT_TRUE(std::regex_match(pattern, std::regex("log/%s%s_[0-9]{6}_[0-9]{6}\\.log"))) << pattern;
  const std::string first = base->MakeLogFileName("game", 0).c_str();
  const std::string second = base->MakeLogFileName("game", 2).c_str();
  EXPECT_TRUE(std::regex_match(first, std::regex("log/game_[0-9]{6}_[0-9]{6}\\.log"))) << first;
  // Both names come from one pattern and share their digits, so number 2 differs from number 0
  // only by the "[2]" after "game".
  EXPECT_EQ(second, "log/game[2]" + first.substr(std::strlen("log/game")));

  testing::internal::CaptureStdout();
  // The %s must come out unchanged, which proves that an error text is not used as a format
  // string. The flag decides about logging: false also writes the text to the log, true only
  // stores it.
  base->SetLastError("written %s verbatim", false);
  base->SetLastError("quiet one", true);
  const std::string console = testing::internal::GetCapturedStdout();
  EXPECT_THAT(console, testing::HasSubstr("written %s verbatim"));
  EXPECT_THAT(console, testing::Not(testing::HasSubstr("quiet one")));
  kaBaseRelease();
  // The file is read after the release, when the base no longer logs to it. The name made with
  // number 0 is the one that the start opened.
  EXPECT_THAT(KaScratchFolder::Read(first.c_str()), testing::HasSubstr("written %s verbatim"));
}

TEST_F(BaseTest, LogFileThatCannotOpenIsNoticedOrRetried) {
  KaScratchFolder folder;
  const char* single =
      "+[base]\nName = \"game\"\n[base.log]\nConsole = true\nFile = true\nFileName = \"nodir/x.log\"\n";
  testing::internal::CaptureStdout();
  // The folder "nodir" does not exist, so the log file cannot be opened. The start succeeds all
  // the same, with a notice on the console and no file output attached.
  ASSERT_TRUE(kaBaseInit(single, nullptr, 0));
  const std::string console = testing::internal::GetCapturedStdout();
  EXPECT_THAT(console,
              testing::HasSubstr(
                  "无法打开Log文件 'nodir/x.log'\n      可能是只读，磁盘空间不够或者已经被其他应用打开\n"
                  "      也有可能是因为在同一目录同时开了两个相同应用\n"
                  "  应用程序将忽略这一错误，Log将不再记录在文件中\n"));
  EXPECT_TRUE(kaGetBase()->GetLog()->FindOutput("log").IsNull());
  kaBaseRelease();

  // With MultiFile the generated names are tried, even though FileName was set.
  ASSERT_TRUE(kaBaseInit(
      "+[base]\nName = \"game\"\n[base.log]\nFile = true\nFileName = \"nodir/x.log\"\nMultiFile = true\n",
      nullptr, 0));
  EXPECT_FALSE(kaGetBase()->GetLog()->FindOutput("log").IsNull());
  // The name is made before the release, because the pattern belongs to this base and a new one
  // would not have it. Number 2 is the generated name under which the retry must have created a
  // file.
  const KaStr retried = kaGetBase()->MakeLogFileName("game", 2);
  kaBaseRelease();
  EXPECT_TRUE(std::ifstream(retried.c_str()).good()) << retried.c_str();
}

TEST_F(BaseTest, MemoryAndLocalizationKeys) {
  KaMemoryManager* memory = kaGetMemoryManager();
  // These values differ from what the configurations below ask for, so a change can only come from
  // the keys being read.
  memory->SetMemBreak(12);
  memory->SetLeakBreak(false);
  memory->SetDumpMemLeak(true);
  ASSERT_TRUE(kaBaseInit("+[base.memory]\nMemBreak = 0\n", nullptr, 0));
  EXPECT_EQ(memory->MemBreak(), 12);  // 0 leaves the number alone
  kaBaseRelease();
  ASSERT_TRUE(
      kaBaseInit("+[base.memory]\nMemBreak = 77\nLeakBreak = true\nDumpMemLeak = false\n"
                 "[base.localization]\nDefaultCodePage = \"GBK\"\nDefaultResourceCodePage = \"UTF-8\"\n",
                 nullptr, 0));
  EXPECT_EQ(kaGetMemoryManager()->MemBreak(), 77);
  EXPECT_TRUE(kaGetMemoryManager()->LeakBreak());
  EXPECT_FALSE(kaGetMemoryManager()->DumpMemLeak());
  EXPECT_EQ(kaGetEncodingMgr()->GetDefaultName(), KaStr("GBK"));
  // Find returns the encoding object itself, so the comparison checks for the same object and not
  // merely for an equal name.
  EXPECT_EQ(kaGetEncodingMgr()->GetResourceEncoding(), kaGetEncodingMgr()->Find("UTF-8"));
}

TEST_F(BaseTest, ClassFilesFeedTheClassTypes) {
  KaScratchFolder folder;
  // The first row names the columns; the second gives the Int variable speed of BaseTestObject the
  // default 42. Rows end in CR LF, so the reader has to cope with both characters.
  std::ofstream("vars.csv") << "class,name,kind,default,second\r\nBaseTestObject,speed,Int,42,false\r\n";
  ASSERT_TRUE(kaBaseInit("+[base.class]\nExternVars = \"vars.csv\"\n", nullptr, 0)) << kaGetLastBaseError();
  // Created after the start, when the variable table has been read, and destroyed at the end of
  // the test body, before TearDown releases the base.
  BaseTestObject object;
  KaVarRef ref;
  ASSERT_TRUE(object.FindVar("speed", ref));
  EXPECT_EQ(*static_cast<int32_t*>(ref.value), 42);
}

TEST_F(BaseTest, MissingClassFilesAreLoggedAndStartGoesOn) {
  KaScratchFolder folder;
  testing::internal::CaptureStdout();
  // Unlike a missing main configuration file, missing class files do not stop the start. The
  // console output is switched on so that their messages can be captured.
  ASSERT_TRUE(
      kaBaseInit("+[base.log]\nConsole = true\n[base.class]\nConfigFile = \"none.ini\"\n"
                 "ExternVars = \"none.csv\"\n",
                 nullptr, 0));
  const std::string console = testing::internal::GetCapturedStdout();
  EXPECT_THAT(console, testing::HasSubstr("Cannot open class ConfigFile 'none.ini'.\n"));
  EXPECT_THAT(console, testing::HasSubstr("Cannot open class ExternVars 'none.csv'.\n"));
  EXPECT_TRUE(KaClassType::IsInitialised());
}

TEST_F(BaseTest, LastErrorKeepsAtMost254Characters) {
  KaBase* base = kaGetBase();
  // The lengths surround the limit: 253 and 254 are kept whole, while 255 and 300 are cut to 254.
  // For shorter texts substr returns the whole string, so one expectation serves all of them.
  for (size_t length : {0u, 1u, 253u, 254u, 255u, 300u}) {
    const std::string text(length, 'e');
    base->SetLastError(text.c_str(), true);
    EXPECT_EQ(std::string(base->GetLastError()), text.substr(0, 254)) << length;
  }
  base->SetLastError(nullptr, true);
  EXPECT_STREQ(base->GetLastError(), "");
}

TEST_F(BaseTest, LastErrorIsWholeWhileTwoThreadsSetIt) {
  // The two texts have no letter in common, so a mixture of both writes equals neither of them.
  const std::string a(KaBase::kMaxLastError, 'a');
  const std::string b(KaBase::kMaxLastError, 'b');
  KaBase* base = kaGetBase();
  base->SetLastError(a.c_str(), true);
  std::atomic<bool> torn{false};
  auto work = [&](const std::string& mine) {
    for (int i = 0; i < 20000; ++i) {
      base->SetLastError(mine.c_str(), true);
      const std::string seen = base->GetLastError();
      // Seeing the other thread's text is allowed, since it may have been set in between. Only a
      // text that is neither a nor b counts as torn.
      if (seen != a && seen != b) torn = true;
    }
  };
  std::thread first(work, a), second(work, b);
  first.join();
  second.join();
  EXPECT_FALSE(torn);
}

TEST_F(BaseTest, BuiltinCommandsAreRegistered) {
  ASSERT_TRUE(kaBaseInit("+[base]\n", nullptr, 0));
  KaCommandMgr* commands = kaGetBase()->GetCommandMgr();
  std::vector<std::string> seen;
  const char* name;
  const char* help;
  int privilege;
  // GetFirstCommand begins the walk and GetNextCommand continues it; both fill the three variables
  // and answer false when no command is left.
  for (bool more = commands->GetFirstCommand(name, help, privilege); more;
       more = commands->GetNextCommand(name, help, privilege)) {
    seen.push_back(std::string(name) + "|" + help + "|" + std::to_string(privilege));
  }
  // The list is exact and ordered, so a command added to the base or a changed help text has to be
  // entered here too.
  EXPECT_THAT(
      seen, testing::ElementsAre("eventdef|eventdef|0", "memoryDump|memoryDump|0",
                                 "memoryDumpCompressed|memoryDumpCompressed|0", "var|var name [= value]|0"));
}

TEST_F(BaseTest, CommandsWithoutACommandManager) {
  KaBase* base = kaGetBase();  // constructed, not initialised
  RecordingLog out;
  EXPECT_FALSE(base->ExecuteCommand("var base_test_speed", out.log));
  EXPECT_FALSE(base->QueueCommand("var base_test_speed", out.log));
  EXPECT_TRUE(out.output->lines.empty());
}

TEST_F(BaseTest, SystemStringsDescribeTheExecutable) {
  ASSERT_TRUE(kaBaseInit("+[base]\n", nullptr, 0));
  KaBase* base = kaGetBase();
  const std::string module = base->GetModulePath().c_str();
  const std::string dir = base->GetBaseDir().c_str();
  EXPECT_THAT(module, testing::EndsWith("/ka_base_test"));
  // The base directory ends with its separator, so the file name can be appended directly.
  EXPECT_EQ(dir + "ka_base_test", module);
  EXPECT_THAT(base->GetCommandLine().c_str(), testing::HasSubstr("ka_base_test"));
  EXPECT_EQ(base->GetComputerName(), KaStr(platform::HostName().c_str()));
  EXPECT_EQ(base->GetUserName(), KaStr(platform::UserName().c_str()));
}

TEST_F(BaseTest, SapiRequestAnswersFailed) {
  ASSERT_TRUE(kaBaseInit("+[base]\n", nullptr, 0));
  KaXmlDoc reply;
  reply.AddRootTag("old");
  // The call answers true although the reply says "failed": the return value does not carry the
  // outcome, the state attribute does. The root set beforehand must be replaced, not added to.
  EXPECT_TRUE(kaGetBase()->SapiRequest("anything", &reply));
  ASSERT_NE(reply.GetRoot(), nullptr);
  EXPECT_STREQ(reply.GetRoot()->GetName(), "sapi_result");
  EXPECT_STREQ(reply.GetRoot()->GetAttribute("state"), "failed");
  EXPECT_EQ(reply.GetRoot()->GetFirstChild(), nullptr);
}

TEST_F(BaseTest, QueryCounterKnowsMemoryUsageOnly) {
  KaBase* base = kaGetBase();
  uint64_t value = 0;
  EXPECT_TRUE(base->QueryCounter("memoryUsage", value));
  EXPECT_GT(value, 0u);
  value = 5;
  // Names are compared with case, so "memoryusage" is unknown. For an unknown or null name the
  // value passed in stays as it was, here 5.
  EXPECT_FALSE(base->QueryCounter("memoryusage", value));
  EXPECT_FALSE(base->QueryCounter(nullptr, value));
  EXPECT_EQ(value, 5u);
  EXPECT_FALSE(base->Reserved1(nullptr, nullptr));
}

TEST_F(BaseTest, TwoThreadsGetTheSameBase) {
  // Both threads may find no base yet, so creation on first use has to produce a single instance
  // even when they ask at the same time.
  KaBase* seen[2] = {};
  std::thread first([&] { seen[0] = kaGetBase(); });
  std::thread second([&] { seen[1] = kaGetBase(); });
  first.join();
  second.join();
  EXPECT_NE(seen[0], nullptr);
  EXPECT_EQ(seen[0], seen[1]);
  EXPECT_TRUE(kaBaseRelease());
  EXPECT_TRUE(kaBaseRelease());  // no base: nothing to do
}

}  // namespace
}  // namespace ka_base
