/*
 * Checks how a report request is found in a command line and cut into its fields. FindReportSwitch
 * answers the index of the switch or -1, and ParseReportRequest fills a ReportRequest from a line
 * that here starts with the switch. The tests go from finding the switch, through a complete line
 * and the rule for the flag, to lines refused for a missing part, a bad port or an overlong field.
 */
#include "report_request.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ReportRequest, TheSwitchCountsOnlyAtTheStartOfAWord) {
  EXPECT_EQ(FindReportSwitch("-rp:a"), 0);
  EXPECT_EQ(FindReportSwitch("x -rp:a"), 2);
  EXPECT_EQ(FindReportSwitch("/param=-rp:a"), -1);
  // The -rp: at index 2 follows a letter and is passed over; the search goes on to the one behind
  // the blank, at index 7.
  EXPECT_EQ(FindReportSwitch("/a-rp: -rp:b"), 7);
  EXPECT_EQ(FindReportSwitch("-copynew"), -1);
}

TEST(ReportRequest, CutsEveryField) {
  const std::string tail = "-rp:10.0.0.1:7000:\"/games/log dir/a.txt\"d:1.2.3:player:00-11-22-33-44-55";
  ReportRequest request;
  ASSERT_TRUE(ParseReportRequest(tail.c_str(), 0, request));
  EXPECT_EQ(request.address, "10.0.0.1");
  EXPECT_EQ(request.port, 7000);
  EXPECT_EQ(request.file, "/games/log dir/a.txt");
  EXPECT_TRUE(request.trace);
  EXPECT_EQ(request.version, "1.2.3");
  EXPECT_EQ(request.account, "player");
  EXPECT_EQ(request.mac, "00-11-22-33-44-55");
}

TEST(ReportRequest, TheFlagIsOneCharacterBeforeTheSkippedSeparator) {
  ReportRequest request;
  ASSERT_TRUE(ParseReportRequest("-rp:h:1:\"f\"x:9:acc:mac", 0, request));
  EXPECT_FALSE(request.trace);
  EXPECT_EQ(request.version, "9");
  // With no flag, the separator is taken for it and the version's first character is skipped.
  ASSERT_TRUE(ParseReportRequest("-rp:h:1:\"f\":19:acc:mac", 0, request));
  EXPECT_FALSE(request.trace);
  EXPECT_EQ(request.version, "9");
}

TEST(ReportRequest, RefusesMalformedAndOverlongLines) {
  const std::string longAddress(60, 'a');
  const std::string longVersion(20, '1');
  const char* bad[] = {
      "-rp:",
      "-rp:host",
      "-rp:host:80",
      "-rp:host:80:f\"d:v:a:m",          // no opening quote
      "-rp:host:80:\"open d:v:a:m",      // no closing quote
      "-rp:host:80:\"f\"",               // nothing behind the quote
      "-rp:host:80:\"f\"d",              // no separator behind the flag
      "-rp:host:80:\"f\"d:v",            // no account
      "-rp:host:80:\"f\"d:v:a",          // no MAC separator
      "-rp:host:0:\"f\"d:v:a:m",         // port out of range
      "-rp:host:65536:\"f\"d:v:a:m",
      "-rp:host:8o:\"f\"d:v:a:m",
      "-rp:host::\"f\"d:v:a:m",
      "-rp:host:80:\"f\"d:v:a:00112233445566778899",  // MAC of 20 characters
  };
  ReportRequest request;
  for (const char* line : bad) EXPECT_FALSE(ParseReportRequest(line, 0, request)) << line;
  EXPECT_FALSE(ParseReportRequest(("-rp:" + longAddress + ":80:\"f\"d:v:a:m").c_str(), 0, request));
  // Dropping one of the 60 letters leaves 59, which fits, and 65535 is the highest port, so this
  // line sits on both limits at once.
  EXPECT_TRUE(ParseReportRequest(("-rp:" + longAddress.substr(1) + ":65535:\"f\"d:v:a:m").c_str(), 0, request));
  EXPECT_FALSE(ParseReportRequest(("-rp:h:80:\"f\"d:" + longVersion + ":a:m").c_str(), 0, request));
  EXPECT_FALSE(ParseReportRequest(("-rp:h:80:\"" + std::string(120, 'f') + "\"d:v:a:m").c_str(), 0, request));
  // One character fewer than the refused path above: 119 fit where 120 do not.
  EXPECT_TRUE(ParseReportRequest(("-rp:h:80:\"" + std::string(119, 'f') + "\"d:v:a:m").c_str(), 0, request));
}

}  // namespace
