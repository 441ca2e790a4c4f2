/*
 * Runs command lines through a command manager and compares what reached the handlers with what
 * was written to the logger. Handlers such as Record append to g_calls, which the CommandTest
 * fixture empties, and Capture keeps the logged lines. A line either runs at once or waits in a
 * queue until RunQueued, or the base's Tick, runs it. After parsing, registry and queue come the
 * built-in commands, whose dumps and exports are read back from disk, and finally a started base
 * with its root logger.
 */
#include "ka_command.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ka_base.h"
#include "ka_event.h"
#include "ka_heap.h"
#include "ka_log.h"
#include "ka_log_recording_output.h"
#include "ka_memory.h"
#include "ka_scratch_folder.h"
#include "ka_var.h"

namespace ka_base {
namespace {

// What the recording handlers saw, one entry per call.
struct Call {
  std::string name;
  std::vector<std::string> args;
  int privilege;
  uintptr_t context1;
  uintptr_t context2;
  // Kept only to compare which logger was handed over; it does not keep that logger alive.
  KaLog* output;
};
// Shared by the handlers, which are plain functions and have no object to record into. Tests that
// run several lines clear it in between.
std::vector<Call> g_calls;

// Copies the name and arguments into strings, so an entry stays readable after the command has
// ended. The command's own name is not among the arguments: a bare "echo" records an empty list.
bool Record(const KaCommandArgs& args, const SmartPtr<KaLog>& output) {
  Call call{args.name, {}, args.privilege, args.context1, args.context2, output.Get()};
  for (int i = 0; i < args.count; ++i) call.args.emplace_back(args.args[i]);
  g_calls.push_back(call);
  return true;
}

// Answers false after recording, which lets a test tell a handler that ran and refused from one
// that was not called.
bool RecordAndRefuse(const KaCommandArgs& args, const SmartPtr<KaLog>& output) {
  Record(args, output);
  return false;
}

// A logger whose lines the test reads.
struct Capture {
  SmartPtr<KaLog> log = CreateLog("test");
  // The logger holds the output through the SmartPtr passed in the constructor; this raw pointer
  // is for reading the lines and is good only while log lives.
  RecordingOutput* output = new RecordingOutput("capture");
  Capture() { log->AddOutput(SmartPtr<KaLogOutput>(output)); }
  const std::vector<std::string>& Lines() const { return output->lines; }
};

class CommandTest : public testing::Test {
 protected:
  // Each test starts with an initialised manager that knows one command, "echo", at privilege 0.
  CommandTest() {
    g_calls.clear();
    mgr.Init();
    mgr.Register("echo", Record, "echo [words]", 0);
  }

  KaCommandMgrInst mgr;
  Capture capture;
};

// ---- parsing ----

struct ParseCase {
  const char* line;
  std::vector<std::vector<std::string>> commands;  // the arguments of each echo that ran
};

TEST_F(CommandTest, ParsesWordsBracesAndSemicolons) {
  // Outer braces are removed and inner ones kept, so "{a b {c}} d" gives "a b {c}" and "d". A
  // closing brace ends its word even without a space, "{}" is an empty argument, and a ";" inside
  // braces does not separate commands. Empty commands between semicolons are skipped.
  const ParseCase cases[] = {
      {"echo", {{}}},
      {"echo a b c", {{"a", "b", "c"}}},
      {"  echo\ta\n b\r ", {{"a", "b"}}},
      {"echo {a b {c}} d", {{"a b {c}", "d"}}},
      {"echo {x;y} {}", {{"x;y", ""}}},
      {"echo {a}b", {{"a", "b"}}},
      {"echo a;echo b", {{"a"}, {"b"}}},
      {"echo a ; ; echo b;", {{"a"}, {"b"}}},
      {"echo;echo {;}", {{}, {";"}}},
  };
  for (const ParseCase& c : cases) {
    g_calls.clear();
    EXPECT_TRUE(mgr.ExecuteLine(c.line, capture.log, KaCommandMgr::kRunNow)) << c.line;
    ASSERT_EQ(g_calls.size(), c.commands.size()) << c.line;
    for (size_t i = 0; i < c.commands.size(); ++i) {
      EXPECT_EQ(g_calls[i].name, "echo") << c.line;
      EXPECT_EQ(g_calls[i].args, c.commands[i]) << c.line;
    }
  }
  EXPECT_TRUE(capture.Lines().empty());
}

TEST_F(CommandTest, UnclosedBraceIsAFormatError) {
  EXPECT_FALSE(mgr.ExecuteLine("echo {a b", capture.log, KaCommandMgr::kRunNow));
  // The inner pair closes, but the outer brace stays open, so counting braces is needed and
  // finding one "}" is not enough.
  EXPECT_FALSE(mgr.ExecuteLine("echo {a {b}", capture.log, KaCommandMgr::kRunNow));
  EXPECT_TRUE(g_calls.empty());
  EXPECT_EQ(capture.Lines(), std::vector<std::string>(2, "Parameters format error\n"));
  // Without a logger the error goes nowhere.
  EXPECT_FALSE(mgr.ExecuteLine("echo {a", SmartPtr<KaLog>(), KaCommandMgr::kRunNow));
}

// Builds a line with count arguments: Words(2) is "echo w0 w1".
std::string Words(int count) {
  std::string line = "echo";
  for (int i = 0; i < count; ++i) line += " w" + std::to_string(i);
  return line;
}

TEST_F(CommandTest, AcceptsAtMost63Arguments) {
  EXPECT_TRUE(mgr.ExecuteLine(Words(63).c_str(), capture.log, KaCommandMgr::kRunNow));
  ASSERT_EQ(g_calls.size(), 1u);
  EXPECT_EQ(g_calls[0].args.size(), 63u);
  EXPECT_EQ(g_calls[0].args[62], "w62");

  g_calls.clear();
  // The command with too many arguments is dropped; the rest of the line still runs.
  EXPECT_TRUE(mgr.ExecuteLine((Words(64) + "; echo z").c_str(), capture.log, KaCommandMgr::kRunNow));
  // Only the command after the semicolon ran, and its success alone makes the whole line answer
  // true.
  ASSERT_EQ(g_calls.size(), 1u);
  EXPECT_EQ(g_calls[0].args, std::vector<std::string>{"z"});
  EXPECT_EQ(capture.Lines(), std::vector<std::string>{"Too many parameters\n"});
}

TEST_F(CommandTest, ReadsACommandFromAtMost2047Characters) {
  // "echo " uses 5 of the 2047 characters, which leaves 2042 for the word. The rest is cut without
  // an error message.
  std::string longWord(3000, 'x');
  EXPECT_TRUE(
      mgr.ExecuteLine(("echo " + longWord + "; echo next").c_str(), capture.log, KaCommandMgr::kRunNow));
  ASSERT_EQ(g_calls.size(), 1u);  // the ";" lies beyond the part that was read
  EXPECT_EQ(g_calls[0].args, std::vector<std::string>{std::string(2047 - 5, 'x')});

  // Each command of a line gets its own 2047 characters.
  g_calls.clear();
  // This command has 2005 characters and follows one of 1005. Together they exceed 2047, so a
  // limit on the whole line would cut the second.
  std::string second = "echo " + std::string(2000, 'y');
  EXPECT_TRUE(mgr.ExecuteLine(("echo " + std::string(1000, 'x') + ";" + second).c_str(), capture.log,
                              KaCommandMgr::kRunNow));
  ASSERT_EQ(g_calls.size(), 2u);
  EXPECT_EQ(g_calls[1].args, std::vector<std::string>{std::string(2000, 'y')});
}

// ---- registry ----

// "name|help|privilege" of each command, as GetFirstCommand and GetNextCommand give them.
std::vector<std::string> Walk(KaCommandMgr& mgr) {
  // Copies each name and help text into a string before moving on, so the result does not rely on
  // the manager's pointers staying valid. When the first call answers false the variables are left
  // unread.
  std::vector<std::string> walked;
  const char* name;
  const char* help;
  int privilege;
  for (bool more = mgr.GetFirstCommand(name, help, privilege); more;
       more = mgr.GetNextCommand(name, help, privilege)) {
    walked.push_back(std::string(name) + "|" + help + "|" + std::to_string(privilege));
  }
  return walked;
}

TEST_F(CommandTest, NamesAreCutTo31Characters) {
  const std::string name(40, 'n');
  // The help text of 200 characters is cut as well, to 127.
  mgr.Register(name.c_str(), Record, std::string(200, 'h').c_str(), 0);
  const char* given = nullptr;
  const char* help = nullptr;
  int privilege = -1;
  ASSERT_TRUE(mgr.GetFirstCommand(given, help, privilege));
  ASSERT_TRUE(mgr.GetNextCommand(given, help, privilege));  // "echo" < "nnn..."
  EXPECT_EQ(std::string(given), std::string(31, 'n'));
  EXPECT_EQ(std::string(help), std::string(127, 'h'));
  // Lines find it by the first 31 characters of their first word.
  EXPECT_TRUE(mgr.ExecuteLine((name + " a").c_str(), capture.log, KaCommandMgr::kRunNow));
  EXPECT_TRUE(mgr.ExecuteLine(std::string(31, 'n').c_str(), capture.log, KaCommandMgr::kRunNow));
  // Both the 40-character word and its 31-character form reached the same handler.
  EXPECT_EQ(g_calls.size(), 2u);
}

TEST_F(CommandTest, WalksCommandsInByteOrder) {
  mgr.Register("b", Record, "help b", 2);
  mgr.Register("B", Record, nullptr, 0);
  mgr.Register("a", Record, "old", 0);
  mgr.Register("a", Record, "help a", 1);  // registered again: replaces
  // Capitals sort before small letters, so "B" comes ahead of "a". A null help text is given back
  // as an empty one, and "a" appears once, with the help and privilege of its second registration.
  EXPECT_EQ(Walk(mgr), (std::vector<std::string>{"B||0", "a|help a|1", "b|help b|2", "echo|echo [words]|0"}));

  KaCommandMgrInst empty;
  EXPECT_TRUE(Walk(empty).empty());
}

TEST_F(CommandTest, ChangesAndRemovesCommands) {
  mgr.SetHelp("echo", "new help");
  mgr.SetPrivilege("echo", 4);
  // The replaced handler must be the one that runs below, where it turns the answer to false.
  mgr.SetHandler("echo", RecordAndRefuse);
  // Unknown names change nothing.
  mgr.SetHelp("none", "x");
  mgr.SetPrivilege("none", 1);
  mgr.SetHandler("none", Record);
  mgr.Unregister("none");

  const char* name;
  const char* help;
  int privilege;
  ASSERT_TRUE(mgr.GetFirstCommand(name, help, privilege));
  EXPECT_STREQ(help, "new help");
  EXPECT_EQ(privilege, 4);
  EXPECT_FALSE(mgr.GetNextCommand(name, help, privilege));

  EXPECT_FALSE(mgr.Execute("echo a", 0, 0, 4, capture.log, KaCommandMgr::kRunNow));  // the handler refuses
  // The call was recorded, so the false answer came from the handler and not from the privilege
  // check: a caller's 4 is enough for a command that needs 4.
  EXPECT_EQ(g_calls.size(), 1u);

  mgr.Unregister("echo");
  EXPECT_FALSE(mgr.GetFirstCommand(name, help, privilege));
  EXPECT_FALSE(mgr.Execute("echo a", 0, 0, 4, capture.log, KaCommandMgr::kRunNow));
  // The count is unchanged, so the removed command's handler was not called again.
  EXPECT_EQ(g_calls.size(), 1u);
}

// ---- running ----

TEST_F(CommandTest, PrivilegeAndUnknownNamesStopOnlyAsFirstCommand) {
  mgr.Register("admin", Record, "", 1);
  EXPECT_FALSE(mgr.ExecuteLine("admin x", capture.log, KaCommandMgr::kRunNow));
  // A refused first command ends the line, so "echo a" does not run either.
  EXPECT_FALSE(mgr.ExecuteLine("admin x; echo a", capture.log, KaCommandMgr::kRunNow));
  EXPECT_FALSE(mgr.ExecuteLine("nothing; echo a", capture.log, KaCommandMgr::kRunNow));
  EXPECT_TRUE(g_calls.empty());

  // After a first command that ran, refused and unknown ones are merely skipped, and "echo b" is
  // still reached.
  EXPECT_TRUE(mgr.ExecuteLine("echo a; admin x; nothing; echo b", capture.log, KaCommandMgr::kRunNow));
  ASSERT_EQ(g_calls.size(), 2u);
  EXPECT_EQ(g_calls[1].args, std::vector<std::string>{"b"});

  g_calls.clear();
  // Execute takes the two context values and the caller's privilege, and they arrive in the
  // handler unchanged.
  EXPECT_TRUE(mgr.Execute("admin x", 7, 8, 1, capture.log, KaCommandMgr::kRunNow));
  ASSERT_EQ(g_calls.size(), 1u);
  EXPECT_EQ(g_calls[0].privilege, 1);
  EXPECT_EQ(g_calls[0].context1, 7u);
  EXPECT_EQ(g_calls[0].context2, 8u);
  EXPECT_EQ(g_calls[0].output, capture.log.Get());
  // Nothing about refused commands reaches the logger.
  EXPECT_TRUE(capture.Lines().empty());
}

TEST_F(CommandTest, AnswersWhetherAnyCommandCounted) {
  mgr.Register("no", RecordAndRefuse, "", 0);
  // The line answers false only because neither command counted; one success among refusals is
  // enough for true in the next check.
  EXPECT_FALSE(mgr.ExecuteLine("no; no", capture.log, KaCommandMgr::kRunNow));
  EXPECT_TRUE(mgr.ExecuteLine("no; echo; no", capture.log, KaCommandMgr::kRunNow));
  // Queued commands count whatever their handler will answer.
  EXPECT_TRUE(mgr.ExecuteLine("no", capture.log, KaCommandMgr::kQueueBack));
  // Two calls from the first line and three from the second. The queued "no" has not run, and a
  // refusal did not keep the later commands of a line from running.
  EXPECT_EQ(g_calls.size(), 5u);
  EXPECT_FALSE(mgr.ExecuteLine(nullptr, capture.log, KaCommandMgr::kRunNow));
  EXPECT_FALSE(mgr.ExecuteLine("", capture.log, KaCommandMgr::kRunNow));
}

TEST_F(CommandTest, QueueKeepsTwentyAndRunsThemInOrder) {
  // The 21st line, i = 20, finds the queue full and is refused; the twenty already waiting are
  // kept.
  for (int i = 0; i < 21; ++i) {
    bool queued =
        mgr.ExecuteLine(("echo " + std::to_string(i)).c_str(), capture.log, KaCommandMgr::kQueueBack);
    EXPECT_EQ(queued, i < 20) << i;
  }
  EXPECT_TRUE(g_calls.empty());
  EXPECT_EQ(mgr.QueuedCount(), 20);
  mgr.RunQueued();
  ASSERT_EQ(g_calls.size(), 20u);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(g_calls[i].args[0], std::to_string(i));
  // The logger given when the line was queued is the one its handler receives later.
  EXPECT_EQ(g_calls[0].output, capture.log.Get());
  EXPECT_EQ(mgr.QueuedCount(), 0);
  g_calls.clear();
  // A second run finds nothing, so each queued command runs once.
  mgr.RunQueued();
  EXPECT_TRUE(g_calls.empty());
}

TEST_F(CommandTest, QueueModes) {
  // One line fills the queue in its own order; mode 1 puts each command in front.
  EXPECT_TRUE(mgr.ExecuteLine("echo b; echo c", capture.log, KaCommandMgr::kQueueBack));
  EXPECT_TRUE(mgr.ExecuteLine("echo a", capture.log, KaCommandMgr::kQueueFront));
  EXPECT_TRUE(mgr.ExecuteLine("echo d", capture.log, 7));  // any other mode queues at the back
  mgr.RunQueued();
  std::vector<std::string> order;
  for (const Call& call : g_calls) order.push_back(call.args[0]);
  // b and c keep the order of their line, a was put ahead of them, and d went behind.
  EXPECT_EQ(order, (std::vector<std::string>{"a", "b", "c", "d"}));
}

// A handler that queues another command while the queue runs.
KaCommandMgrInst* g_requeueMgr = nullptr;
bool Requeue(const KaCommandArgs& args, const SmartPtr<KaLog>& output) {
  Record(args, output);
  // Queues through the pointer because a handler is not told which manager called it; the test
  // must set g_requeueMgr before running the queue.
  g_requeueMgr->ExecuteLine("echo later", output, KaCommandMgr::kQueueBack);
  return true;
}

TEST_F(CommandTest, QueuedCommandsSurviveChangesToTheirCommand) {
  mgr.Register("requeue", Requeue, "", 0);
  g_requeueMgr = &mgr;
  EXPECT_TRUE(mgr.ExecuteLine("echo first; requeue", capture.log, KaCommandMgr::kQueueBack));
  // "echo" is removed and registered anew while "echo first" waits, and the waiting command must
  // still run.
  mgr.Unregister("echo");
  mgr.Register("echo", Record, "", 0);
  mgr.RunQueued();
  // Only "first" and "requeue" ran. Since "later" is held back, a handler that queues again cannot
  // keep one run of the queue going without end.
  EXPECT_EQ(g_calls.size(), 2u);
  // What the handler queued waits for the next run.
  EXPECT_EQ(mgr.QueuedCount(), 1);
  mgr.RunQueued();
  ASSERT_EQ(g_calls.size(), 3u);
  EXPECT_EQ(g_calls[2].args, std::vector<std::string>{"later"});
}

TEST_F(CommandTest, ClearReleasesCommandsAndQueue) {
  EXPECT_TRUE(mgr.ExecuteLine("echo a", capture.log, KaCommandMgr::kQueueBack));
  mgr.Clear();
  EXPECT_EQ(mgr.QueuedCount(), 0);
  mgr.RunQueued();
  EXPECT_TRUE(g_calls.empty());
  // The name is unknown after Clear, so the line fails; registering again is enough to use the
  // manager, without another Init.
  EXPECT_FALSE(mgr.ExecuteLine("echo a", capture.log, KaCommandMgr::kRunNow));
  // Usable again.
  mgr.Register("echo", Record, "", 0);
  EXPECT_TRUE(mgr.ExecuteLine("echo a", capture.log, KaCommandMgr::kRunNow));
}

// ---- built-in commands ----

class BuiltinTest : public CommandTest {
 protected:
  // Runs after the base fixture's constructor, so "echo" is already registered and appears beside
  // the built-in commands.
  BuiltinTest() { kaRegisterBuiltinCommands(mgr); }

  // Uses Execute, not ExecuteLine, so that a test can choose the caller's privilege; without one
  // it is 0.
  bool Run(const char* line, int privilege = 0) {
    return mgr.Execute(line, 0, 0, privilege, capture.log, KaCommandMgr::kRunNow);
  }
};

TEST_F(BuiltinTest, RegistersFourCommands) {
  EXPECT_EQ(Walk(mgr), (std::vector<std::string>{
                           "echo|echo [words]|0", "eventdef|eventdef|0", "memoryDump|memoryDump|0",
                           "memoryDumpCompressed|memoryDumpCompressed|0", "var|var name [= value]|0"}));
}

TEST_F(BuiltinTest, VarFormsAndMessages) {
  // Both variables point at this one number, so a write through either is visible through the
  // other.
  int32_t number = 5;
  KaVar intVar("t_int", KaVar::Privilege(0) | KaVar::kClamp, &number, 0, 10);
  KaVar secret("t_secret", KaVar::kInt, &number);  // default privilege 9
  kaGetVarMgr()->Add(&intVar);
  kaGetVarMgr()->Add(&secret);

  struct Case {
    const char* line;
    bool answer;
    std::vector<std::string> lines;
  };
  // The cases run in order and build on each other: 7 is stored, then 99 is clamped to the maximum
  // of 10, which the later lines show. An unfamiliar word after the name merely shows the value,
  // while "+ 3" gets the usage line. A variable that exists but needs more privilege gets the same
  // message as one that does not exist.
  const Case cases[] = {
      {"var", false, {"FMT: var name [= value]"}},
      {"var t_int", true, {"    [0]'t_int' = 5\n"}},
      {"var t_int pv", true, {"    't_int' pv = 0"}},
      {"var t_int = 7", true, {"    [0]'t_int' = 7\n"}},
      {"var t_int = 99", true, {"    [0]'t_int' = 10\n"}},
      {"var t_int + 3", false, {"FMT: var name [= value]"}},
      {"var t_int x", true, {"    [0]'t_int' = 10\n"}},
      {"var t_int a b c", true, {"    [0]'t_int' = 10\n"}},
      {"var missing", false, {"    'missing' inexistent or no priv"}},
      {"var t_secret", false, {"    't_secret' inexistent or no priv"}},
      {"var t_secret = 1", false, {"    't_secret' inexistent or no priv"}},
      {"var t_int.x", false, {"    't_int.x' inexistent or no priv"}},
  };
  for (const Case& c : cases) {
    capture.output->lines.clear();
    EXPECT_EQ(Run(c.line), c.answer) << c.line;
    EXPECT_EQ(capture.Lines(), c.lines) << c.line;
  }
  // Still 10, so the refused "t_secret = 1" wrote nothing to the shared number.
  EXPECT_EQ(number, 10);

  capture.output->lines.clear();
  // With privilege 9 the same variable can be set, and its line shows that privilege in brackets.
  EXPECT_TRUE(Run("var t_secret = 3", 9));
  EXPECT_EQ(capture.Lines(), std::vector<std::string>{"    [9]'t_secret' = 3\n"});
}

TEST_F(BuiltinTest, VarShowsEachType) {
  bool flag = true;
  float ratio = 0.5f;
  KaStr text("hello");
  int32_t raw = 0;
  KaVar boolVar("t_bool", KaVar::Privilege(1) | KaVar::kBool, &flag);
  KaVar floatVar("t_float", KaVar::Privilege(2) | KaVar::kFloat, &ratio);
  KaVar textVar("t_text", KaVar::Privilege(3) | KaVar::kText, &text);
  // Its type bits are set to a bare 3, and the command reports an error for it instead of a value.
  KaVar badVar("t_wrong", KaVar::Privilege(4) | 3, &raw);
  for (KaVar* var : {&boolVar, &floatVar, &textVar, &badVar}) kaGetVarMgr()->Add(var);

  // $list shows what the caller's privilege reaches, in name order ("opening_files" needs 9).
  EXPECT_TRUE(Run("var $list", 3));
  // A caller with 3 sees the variables that need 1, 2 and 3; "t_wrong" needs 4 and is left out.
  EXPECT_EQ(capture.Lines(),
            (std::vector<std::string>{"    [1]'t_bool' = true\n", "    [2]'t_float' = 0.500\n",
                                      "    [3]'t_text' = 'hello'\n"}));
  capture.output->lines.clear();
  // The braces make "two words" one argument, and FALSE is accepted in capitals. The lines follow
  // the order of the commands, and the error for "t_wrong" does not stop the one after it.
  EXPECT_TRUE(Run("var t_text = {two words}; var t_bool = FALSE; var t_wrong = 4; var t_float = 2.25", 4));
  EXPECT_EQ(capture.Lines(),
            (std::vector<std::string>{"    [3]'t_text' = 'two words'\n", "    [1]'t_bool' = false\n",
                                      "    [4]'t_wrong' error!\n", "    [2]'t_float' = 2.250\n"}));
  // The failed assignment left the variable's storage untouched.
  EXPECT_EQ(raw, 0);
}

TEST_F(BuiltinTest, VarListWithNothingReachable) {
  // An empty list still counts as success. A variable of privilege 0 left behind in the manager by
  // another test would show up here.
  EXPECT_TRUE(Run("var $list"));
  EXPECT_TRUE(capture.Lines().empty());
}

// An event set with two definitions, for "eventdef exportset".
KaEventSet g_testSet("testset");
// Each definition joins the set whose address it is given, and the export below lists them in this
// order.
KaEventDef g_testEventA("TestEventA", "d", 0, &g_testSet);
KaEventDef g_testEventB("TestEventB", nullptr, 0, &g_testSet);

TEST_F(BuiltinTest, EventDefExportsASet) {
  KaScratchFolder folder;
  // Incomplete forms and an unknown subcommand answer true, print nothing and write no file.
  EXPECT_TRUE(Run("eventdef"));
  EXPECT_TRUE(Run("eventdef exportset testset"));
  EXPECT_TRUE(Run("eventdef list testset out.csv"));
  EXPECT_TRUE(capture.Lines().empty());
  EXPECT_FALSE(std::filesystem::exists("out.csv"));

  // Errors of the export show only in the logger; the command answers true for them too.
  EXPECT_TRUE(Run("eventdef exportset nosuchset out.csv"));
  EXPECT_EQ(capture.Lines(), std::vector<std::string>{"eventset not found"});
  EXPECT_FALSE(std::filesystem::exists("out.csv"));

  capture.output->lines.clear();
  // The export does not create the folder, so opening the file fails and a message is logged.
  EXPECT_TRUE(Run("eventdef exportset testset missing_folder/out.csv"));
  EXPECT_EQ(capture.Lines(), std::vector<std::string>{"write file error"});

  EXPECT_TRUE(Run("eventdef exportset testset out.csv"));
  // The file has a header and one line per definition, with quoted names and numeric ids.
  EXPECT_EQ(KaScratchFolder::Read("out.csv"), "name,id\n\"TestEventA\",0\n\"TestEventB\",0\n");
  EXPECT_FALSE(g_testSet.IsSorted());  // the export leaves the set open
}

// A block of this test's own, so that the dumps have a site to show.
struct Allocation {
  // The macro stands in this file, so the dump names this file as the block's site. The destructor
  // frees the block even when an ASSERT leaves the test early.
  explicit Allocation(uint32_t size) : p(KA_MALLOC(size)) {}
  ~Allocation() { KA_FREE(p); }
  void* p;
};

TEST_F(BuiltinTest, MemoryDumpWritesEachCommandsFile) {
  KaScratchFolder folder;
  Allocation block(64);
  // Two dumps on one line must each write to the file named in their own argument.
  EXPECT_TRUE(Run("memoryDump x; memoryDump y"));
  EXPECT_NE(KaScratchFolder::Read("x").find("ka_command_test.cpp"), std::string::npos);
  EXPECT_NE(KaScratchFolder::Read("y").find("ka_command_test.cpp"), std::string::npos);
  EXPECT_TRUE(Run("memoryDump"));
  EXPECT_TRUE(std::filesystem::exists("memorydump.txt"));
}

TEST_F(BuiltinTest, MemoryDumpCompressedDefaultFiles) {
  KaScratchFolder folder;
  EXPECT_TRUE(Run("memoryDumpCompressed -csv"));
  // rfind with position 0 answers 0 only if the text starts with the header, so this is a test of
  // the beginning.
  EXPECT_EQ(KaScratchFolder::Read("memorydump.csv").rfind("size,allocs,file,call stack\r\n", 0), 0u);
  // With "-csv" the default name changes too, and the plain text file is not written besides.
  EXPECT_FALSE(std::filesystem::exists("memorydump.txt"));
  EXPECT_TRUE(Run("memoryDumpCompressed"));
  EXPECT_NE(KaScratchFolder::Read("memorydump.txt").find(" total memory blocks allocated\r\n"),
            std::string::npos);
  // An unknown option dumps nothing (its help goes to the base's root logger).
  std::filesystem::remove("memorydump.txt");
  EXPECT_TRUE(Run("memoryDumpCompressed -x out.txt"));
  // A good option ahead of the bad one does not save the dump: nothing is written at all.
  EXPECT_TRUE(Run("memoryDumpCompressed -s -bad"));
  EXPECT_FALSE(std::filesystem::exists("out.txt"));
  EXPECT_FALSE(std::filesystem::exists("memorydump.txt"));
  EXPECT_TRUE(capture.Lines().empty());
}

// The first data line of a CSV dump.
std::string FirstSite(const char* file) {
  std::string text = KaScratchFolder::Read(file);
  size_t start = text.find("\r\n") + 2;
  return text.substr(start, text.find("\r\n", start) - start);
}

TEST_F(BuiltinTest, MemoryDumpCompressedOptions) {
  KaScratchFolder folder;
  // Two sites of this file: one big block, many small ones.
  struct Blocks {
    // Frees the blocks when the test is left, including by a failed ASSERT.
    std::vector<void*> list;
    ~Blocks() {
      for (void* p : list) KA_FREE(p);
    }
  } blocks;
  // One block of 3145728 bytes against 5000 blocks of 8 bytes, 40000 in all. The first must
  // outweigh and the second outnumber the other sites in the heap, since the sorted dumps are
  // checked by their first line.
  blocks.list.push_back(KA_MALLOC(3 << 20));
  for (int i = 0; i < 5000; ++i) blocks.list.push_back(KA_MALLOC(8));
  const std::string bigSite = std::to_string(3 << 20) + ",1,";
  const std::string manySite = "40000,5000,";

  // "-s" puts the largest total first, so the big block leads; "-a" sorts by number of
  // allocations, so the small blocks lead.
  ASSERT_TRUE(Run("memoryDumpCompressed -s -csv size.csv"));
  EXPECT_EQ(FirstSite("size.csv").rfind(bigSite, 0), 0u) << FirstSite("size.csv");
  ASSERT_TRUE(Run("memoryDumpCompressed -a -csv count.csv"));
  EXPECT_EQ(FirstSite("count.csv").rfind(manySite, 0), 0u) << FirstSite("count.csv");

  // -min and -max bound the groups' totals.
  ASSERT_TRUE(Run("memoryDumpCompressed -csv -min3000000 min.csv"));
  std::string text = KaScratchFolder::Read("min.csv");
  // 3145728 reaches the minimum of 3000000 and stays, while the 40000 bytes of the small blocks
  // fall below it.
  EXPECT_NE(text.find(bigSite), std::string::npos);
  EXPECT_EQ(text.find(manySite), std::string::npos);
  // With 3000000 as the upper bound the outcome is reversed.
  ASSERT_TRUE(Run("memoryDumpCompressed -csv -max3000000 -minx max.csv"));  // a bad number is no bound
  text = KaScratchFolder::Read("max.csv");
  EXPECT_EQ(text.find(bigSite), std::string::npos);
  EXPECT_NE(text.find(manySite), std::string::npos);

  // -f keeps the blocks of the last frames only.
  KaHeap* heap = kaGetHeap();
  // The earlier blocks were made before the frame became 100. Only the 777-byte block belongs to
  // it, so "-f10" keeps that one and drops the small blocks.
  heap->SetFrame(100);
  Allocation recent(777);
  ASSERT_TRUE(Run("memoryDumpCompressed -csv -f10 frames.csv"));
  // Set back so that the frame number does not carry over into later tests.
  heap->SetFrame(0);
  text = KaScratchFolder::Read("frames.csv");
  EXPECT_NE(text.find("777,1,"), std::string::npos);
  EXPECT_EQ(text.find(manySite), std::string::npos);
}

// Through the base: its manager, its root logger as the output of commands given none, and its tick
// running the queue.
TEST(CommandBaseTest, BaseRunsBuiltinsWithItsRootLogger) {
  ASSERT_TRUE(kaBaseInit("+[base]\nName=test\n", nullptr, 0)) << kaGetLastBaseError();
  KaBase* base = kaGetBase();
  RecordingOutput* root = new RecordingOutput("capture");
  base->GetLog()->AddOutput(SmartPtr<KaLogOutput>(root));
  {
    KaScratchFolder folder;
    // No logger is passed, so the help text must arrive at the root logger, as one entry holding
    // all its lines.
    EXPECT_TRUE(base->ExecuteCommand("memoryDumpCompressed -x", SmartPtr<KaLog>()));
    ASSERT_EQ(root->lines.size(), 1u);
    EXPECT_EQ(root->lines[0].rfind(
                  "memoryDumpCompressed [options] [filename]\noptions:\n  -s      sort on size\n", 0),
              0u);
    EXPECT_NE(root->lines[0].find("By default a 'memorydump.txt' is written if no file name is specified.\n"),
              std::string::npos);
    EXPECT_FALSE(std::filesystem::exists("memorydump.txt"));
  }
  // "opening_files" is registered, with privilege 9: out of reach of console lines.
  root->lines.clear();
  EXPECT_FALSE(base->ExecuteCommand("var opening_files", SmartPtr<KaLog>()));
  EXPECT_EQ(root->lines, std::vector<std::string>{"    'opening_files' inexistent or no priv"});
  root->lines.clear();
  // The same command with privilege 9 goes straight to the manager, and a null logger again leads
  // to the root logger.
  EXPECT_TRUE(
      base->GetCommandMgr()->Execute("var opening_files", 0, 0, 9, SmartPtr<KaLog>(), KaCommandMgr::kRunNow));
  // The expected value is read from the variable itself, so the test does not depend on its
  // setting.
  EXPECT_EQ(root->lines, std::vector<std::string>{"    [9]'opening_files' = " +
                                                  std::to_string(g_varOpeningFiles.GetInt()) + "\n"});

  root->lines.clear();
  // The answer is false although the command is queued: nothing is printed yet, and the usage line
  // appears only once Tick runs the queue.
  EXPECT_FALSE(base->QueueCommand("var", SmartPtr<KaLog>()));
  EXPECT_TRUE(root->lines.empty());
  base->Tick();
  EXPECT_EQ(root->lines, std::vector<std::string>{"FMT: var name [= value]"});
  kaBaseRelease();
}

}  // namespace
}  // namespace ka_base
