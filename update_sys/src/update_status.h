// The state of the update that the skin polls: a status number with its text, and the progress
// of the files being received. The update thread writes it; the script API on the UI thread reads
// it ("GetUpdateStatus", "GetUpdateInfo").
//
// Status numbers: 0 idle, 1 connecting to the list server, 2 asking it for the server list,
// 3 connecting to an update server, 4 updating, 6 "data.kap" damaged, 8 failed, 9 up to date.
//
// Contract:
//  - Number and text are read and written under one lock; the text holds at most 255 characters.
//  - The progress counters are written by the update thread alone, without the lock; only the
//    progress text they give is written under it.
#pragma once
#include <cstdint>
#include <string>

#include "platform/critical_section.h"

class CUpdateStatus {
 public:
  static constexpr int kTextSize = 256;
  static constexpr int kFileNameSize = 60;

  // Sets the number and the text (null: the text stays).
  void Set(int32_t status, const char* text);
  // Status 8 with text (null: empty).
  void SetFailed(const char* text);
  int32_t GetStatus();
  // A copy of the text.
  std::string GetText();

  // A new update: total bytes and file count of what is to be received; the counters restart.
  void OnBegin(int32_t totalBytes, int32_t fileCount);
  // The first data of a file (name cut to 59 characters) of size bytes arrived.
  void OnFile(const char* name, int32_t size);
  // bytes more of the current file, files more started.
  void OnProgress(int32_t bytes, int32_t files);

  // The lock of number and text, for callers that read both at once.
  platform::CriticalSection& Lock() { return m_lock; }

 private:
  // The text for the counters: "msg_not_data_update" when the update carries no bytes, the
  // progress line once a file is under way, else unchanged.
  void ApplyProgressText();
  void SetTextLocked(const char* text);

  platform::CriticalSection m_lock;
  int32_t m_status = 0;
  char m_text[kTextSize] = {};
  int32_t m_totalBytes = 0;
  int32_t m_fileCount = 0;
  int32_t m_fileSize = 0;
  char m_fileName[kFileNameSize] = {};
  int32_t m_fileIndex = 0;
  int32_t m_fileBytes = 0;
};

// The program's one update status.
CUpdateStatus& UpdateStatus();

// What the update code reports as it goes (forwarded to UpdateStatus()).
void OnUpdateBegin(int32_t totalBytes, int32_t fileCount);
void OnUpdateFile(const char* name, int32_t size);
void OnUpdateProgress(int32_t bytes, int32_t files);
