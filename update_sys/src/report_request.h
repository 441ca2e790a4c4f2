// The report-mode command line: "-rp:" followed by the report server's address and port, the
// file to upload in double quotes, one flag character, the version, the account and the MAC text:
//   -rp:<address>:<port>:"<file>"<flag>:<version>:<account>:<mac>
// The game client starts the launcher so to upload one file; no window is opened then.
#pragma once
#include <string>

struct ReportRequest {
  std::string address;  // at most 59 characters
  int port = 0;         // 1 to 65535
  std::string file;     // at most 119 characters, may hold blanks
  bool trace = false;   // flag character "d": write the trace file
  std::string version;  // at most 19 characters each
  std::string account;
  std::string mac;
};

// Where "-rp:" starts a word of the command-line tail (at its start or after a blank); -1 when
// it does not.
int FindReportSwitch(const char* tail);

// Cuts the fields behind the "-rp:" that starts at switchAt. False, request unspecified, when a
// separator or a quote is missing, a field is longer than its limit, or the port is not a whole
// number from 1 to 65535.
bool ParseReportRequest(const char* tail, int switchAt, ReportRequest& request);
