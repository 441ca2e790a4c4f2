// Synchronisation objects for plain (non-pack) files.
//
// CAnsiSynchroClientFile works on one file on disk: it measures it and appends received pieces to
// it. CTempAnsiSynchroClientFile is how a download is received: the compressed pieces go to the
// scratch file "_temp_temp_"; when the server has ended the file and the object is destroyed, the
// pieces are decompressed, checked against the size the server announced and the digest it
// listed, and only then put in the target's place in one step. So a download that fails, stops
// or is cut short by a crash leaves the old file as it was.
//
// The running launcher is never overwritten: a download of "game.exe" becomes "game_new.tmp",
// which the next start hands over to (and which is written only when it is a program for this
// machine).
#pragma once
#include <string>

#include "ansi_file.h"
#include "synchro_file.h"

class CAnsiSynchroClientFile : public CSynchroClientFile {
 public:
  explicit CAnsiSynchroClientFile(const std::string& name);
  ~CAnsiSynchroClientFile() override;

  // 1.
  int32_t GetType() override;
  // The file's size; 0 when it cannot be opened.
  int32_t GetSize() override;
  // The file's MD5 through the engine's file system; the digest of the empty text when it cannot
  // be opened.
  void GetMD5(uint8_t digest[16]) override;
  void GetFullMD5(uint8_t digest[16]) override;
  // Appends the message's binary piece at the file's position.
  void OnData(CNetPack& reader, ka_net::KA_NetClient* client) override;
  void OnEnd(int32_t size) override;
  // Truncates an existing file; a missing one is left missing.
  void Clear() override;
  // Opens with the mode (kept open when already open so), making the file writable once if the
  // first try fails.
  bool Open(const char* mode) override;
  void Close() override;
  // Creates (or truncates) the file with its missing parent folders and reports it to the
  // progress display.
  virtual bool OpenForUpdate();

  // True when a piece could not be stored since the object was made.
  bool HasFailed() const { return m_failed; }

 private:
  // Opens the CAnsiFile with the mode; on success notes it as the open mode.
  bool OpenAs(const char* mode);

  CAnsiFile m_file;
  bool m_opened = false;
  std::string m_mode;
  bool m_failed = false;
};

class CTempAnsiSynchroClientFile : public CSynchroClientFile {
 public:
  // The scratch file of every plain download; one plain file is downloaded at a time.
  static constexpr const char* kTempName = "_temp_temp_";

  explicit CTempAnsiSynchroClientFile(const std::string& targetName);
  // Finishes the file (Close).
  ~CTempAnsiSynchroClientFile() override;

  int32_t GetType() override;
  // Those of the scratch file.
  int32_t GetSize() override;
  void GetMD5(uint8_t digest[16]) override;
  void GetFullMD5(uint8_t digest[16]) override;
  // Stores a compressed piece in the scratch file (made on the first piece).
  void OnData(CNetPack& reader, ka_net::KA_NetClient* client) override;
  // The server ended the file; size is its decompressed size.
  void OnEnd(int32_t size) override;
  // Truncates an existing scratch file.
  void Clear() override;
  bool Open(const char* mode) override;
  // After the end: decompresses the scratch file, checks it and puts it in the target's place;
  // the scratch file is removed. Before the end: only closes the scratch file.
  void Close() override;

 private:
  // Decompresses, checks and writes the ended download; false when it was refused.
  bool FinishDownload();

  std::string m_targetName;
  CAnsiSynchroClientFile m_tempFile;
  bool m_ready = false;
  bool m_ended = false;
  int32_t m_decompressedSize = 0;
};
