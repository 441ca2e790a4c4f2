#include "report_request.h"

#include <cstring>

namespace {

constexpr size_t kAddressLimit = 59;
constexpr size_t kPortLimit = 19;
constexpr size_t kFileLimit = 119;
constexpr size_t kShortFieldLimit = 19;

// Takes the text up to the next stop character into field; false when the stop is missing or the
// field is longer than limit. p moves past the stop.
bool CutField(const char*& p, char stop, size_t limit, std::string& field) {
  const char* end = std::strchr(p, stop);
  if (end == nullptr || static_cast<size_t>(end - p) > limit) return false;
  field.assign(p, end);
  p = end + 1;
  return true;
}

// A decimal port, digits only, 1 to 65535.
bool ParsePort(const std::string& text, int& port) {
  if (text.empty()) return false;
  long value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
    if (value > 65535) return false;
  }
  if (value == 0) return false;
  port = static_cast<int>(value);
  return true;
}

}  // namespace

int FindReportSwitch(const char* tail) {
  for (const char* p = std::strstr(tail, "-rp:"); p != nullptr; p = std::strstr(p + 1, "-rp:")) {
    if (p == tail || p[-1] == ' ' || p[-1] == '\t') return static_cast<int>(p - tail);
  }
  return -1;
}

bool ParseReportRequest(const char* tail, int switchAt, ReportRequest& request) {
  const char* p = tail + switchAt + std::strlen("-rp:");
  std::string port;
  if (!CutField(p, ':', kAddressLimit, request.address) || !CutField(p, ':', kPortLimit, port) ||
      !ParsePort(port, request.port)) {
    return false;
  }
  if (*p++ != '"' || !CutField(p, '"', kFileLimit, request.file)) return false;
  // One flag character, then the separator is skipped unread: with no flag there, the first
  // character of the version is what gets skipped.
  if (*p == '\0') return false;
  request.trace = *p++ == 'd';
  if (*p++ == '\0') return false;
  if (!CutField(p, ':', kShortFieldLimit, request.version) ||
      !CutField(p, ':', kShortFieldLimit, request.account)) {
    return false;
  }
  if (std::strlen(p) > kShortFieldLimit) return false;
  request.mac = p;
  return true;
}
