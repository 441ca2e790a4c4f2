/*
 * Exercises the status number and text that one thread writes while another polls them. The cases
 * cover direct setting, text built from progress counters, and reading during writes. Limits on
 * text length are pinned by exact comparison.
 */
#include "update_status.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

TEST(UpdateStatus, NumberAndTextChangeTogetherOrTheTextStays) {
  CUpdateStatus status;
  EXPECT_EQ(status.GetStatus(), 0);
  EXPECT_EQ(status.GetText(), "");
  status.Set(1, "msg_connect_server");
  // A null text keeps the old one here, whereas SetFailed(nullptr) below clears it.
  status.Set(0, nullptr);
  EXPECT_EQ(status.GetStatus(), 0);
  EXPECT_EQ(status.GetText(), "msg_connect_server");
  status.SetFailed(std::string(300, 'x').c_str());
  EXPECT_EQ(status.GetStatus(), 8);
  EXPECT_EQ(status.GetText(), std::string(255, 'x'));
  status.SetFailed(nullptr);
  EXPECT_EQ(status.GetText(), "");
}

TEST(UpdateStatus, ProgressTextFollowsTheCounters) {
  CUpdateStatus status;
  status.Set(4, "msg_updating");
  status.OnBegin(0, 0);
  EXPECT_EQ(status.GetText(), "msg_not_data_update");
  status.Set(4, "msg_updating");
  status.OnBegin(500, 2);
  status.OnProgress(0, 1);
  EXPECT_EQ(status.GetText(), "msg_updating");  // no file under way yet
  status.OnFile(std::string(70, 'n').c_str(), 300);
  status.OnProgress(120, 0);
  // The 70-character name is cut to 59. The next OnFile starts cb again at 0 and replaces tb.
  EXPECT_EQ(status.GetText(), "file=" + std::string(59, 'n') + ", cf=1, tf=2, cb=120, tb=300");
  status.OnFile("data\\b.dat", 200);
  status.OnProgress(0, 1);
  EXPECT_EQ(status.GetText(), "file=data\\b.dat, cf=2, tf=2, cb=0, tb=200");
}

TEST(UpdateStatus, TheUiThreadReadsWhileTheUpdateThreadWrites) {
  CUpdateStatus status;
  status.OnBegin(1000, 1000);
  status.OnFile("f", 10);
  std::thread writer([&] {
    for (int i = 0; i < 2000; ++i) status.OnProgress(1, 1);
  });
  for (int i = 0; i < 2000; ++i) {
    const std::string text = status.GetText();
    // Only the fixed prefix is checked, since the counters depend on timing.
    EXPECT_EQ(text.rfind("file=f, cf=", 0), 0u) << text;
  }
  writer.join();
}
