// A fixture for tests of code that reads text and logs what goes wrong: an encoding manager as the
// base sets it up (native text GBK, the resource encoding "ASCII"), installed for the free
// functions, and a root logger whose lines the test reads.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ka_encoding_mgr.h"
#include "ka_log.h"
#include "ka_log_recording_output.h"

namespace ka_base {

class TextFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(manager.InitBuiltins());
    kaSetEncodingMgr(&manager);
    log = CreateLog("root");
    output = new RecordingOutput("lines");
    log->AddOutput(SmartPtr<KaLogOutput>(output));
    kaSetEngineLog(log.Get());
  }
  void TearDown() override {
    kaSetEngineLog(nullptr);
    kaSetEncodingMgr(nullptr);
    manager.Clear();
    delete &manager;
  }

  // Every log line so far, and then none.
  std::vector<std::string> TakeLines() {
    std::vector<std::string> lines;
    lines.swap(output->lines);
    return lines;
  }

  // Held by reference: its destructor may throw, which a fixture's destructor must not.
  KaEncodingMgr& manager = *new KaEncodingMgr;
  SmartPtr<KaLog> log;
  RecordingOutput* output = nullptr;  // owned by the root logger
};

}  // namespace ka_base
