/*
 * Receives plain files in pieces and puts a finished download in its target's place.
 * CTempAnsiSynchroClientFile passes each piece to an inner CAnsiSynchroClientFile, which opens the
 * scratch file on demand and writes to it. OnEnd only notes the decompressed size and the end; the
 * next Close, at the latest the destructor's, runs FinishDownload and then removes the scratch
 * file. The inner object's failure flag joins the two: one piece that could not be stored makes
 * FinishDownload refuse the whole download.
 */
#include "ansi_synchro_client_file.h"

#include <cstring>

#include "byte_buffer.h"
#include "debug_interface.h"
#include "ka_base.h"
#include "ka_compress.h"
#include "ka_file.h"
#include "ka_log.h"
#include "ka_md5.h"
#include "ka_settings.h"
#include "pack_file.h"
#include "platform/file_copy.h"
#include "platform/process_start.h"
#include "server_path.h"
#include "shared/pack_stream.h"
#include "update_status.h"

namespace {

using ka_base::KaLog;

// FinishDownload compares the target with both names exactly, so another spelling or case counts
// as an ordinary file.
constexpr const char* kLauncher = "game.exe";
constexpr const char* kNewLauncher = "game_new.tmp";

ka_base::KaFile* Files() { return ka_base::kaGetBaseFileSystem(); }

// Without a file system the answer is false, which is why CTempAnsiSynchroClientFile::Close can
// use Files() unchecked after asking here.
bool IsFileThere(const char* name) {
  ka_base::KaFile* files = Files();
  return files != nullptr && files->IsFile(name);
}

}  // namespace

CAnsiSynchroClientFile::CAnsiSynchroClientFile(const std::string& name) : CSynchroClientFile(name) {}

CAnsiSynchroClientFile::~CAnsiSynchroClientFile() { Close(); }

int32_t CAnsiSynchroClientFile::GetType() { return 1; }

int32_t CAnsiSynchroClientFile::GetSize() {
  if (!Open("rb")) return 0;
  const int32_t size = m_file.GetSize();
  Close();
  return size;
}

void CAnsiSynchroClientFile::GetMD5(uint8_t digest[16]) {
  // Opening only tests that the file can be read; the digest is computed by name. Either failure
  // falls back to the digest of a fresh FileRecord.
  if (!Open("rb")) {
    std::memcpy(digest, FileRecord().digest, 16);
    return;
  }
  if (!ka_base::MD5File(m_record.name.c_str(), digest)) std::memcpy(digest, FileRecord().digest, 16);
  DebugNull() << "得到文件[" << m_record.name << "]的MD5值[" << Md5Hex(digest) << "]\n";
  Close();
}

void CAnsiSynchroClientFile::GetFullMD5(uint8_t digest[16]) { GetMD5(digest); }

bool CAnsiSynchroClientFile::OpenAs(const char* mode) {
  if (!m_file.Open(m_record.name.c_str(), mode)) return false;
  m_opened = true;
  m_mode = mode;
  return true;
}

bool CAnsiSynchroClientFile::Open(const char* mode) {
  // Reusing the file already open in this mode keeps its position, so successive pieces in OnData
  // follow one another. Another mode closes it first.
  if (m_opened && m_mode == mode) return true;
  Close();
  if (OpenAs(mode)) return true;
  MakeFileWritable(m_record.name.c_str(), ka_base::KaFile::kAttributeWritable);
  return OpenAs(mode);
}

void CAnsiSynchroClientFile::Close() {
  m_file.Close();
  m_opened = false;
  m_mode.clear();
}

void CAnsiSynchroClientFile::Clear() {
  // Opening for reading tests for existence: "wb+" would create a missing file.
  if (!Open("rb")) return;
  Close();
  if (OpenAs("wb+")) return;
  MakeFileWritable(m_record.name.c_str(), ka_base::KaFile::kAttributeWritable);
  if (OpenAs("wb+")) return;
  DebugErr() << "File can't clear! [" << m_record.name << "]\n";
}

bool CAnsiSynchroClientFile::OpenForUpdate() {
  Close();
  // Measuring an unset record opens the file itself: measure before the file is made.
  const int32_t size = GetRecord().size;
  if (!m_file.Create(m_record.name.c_str())) return false;
  OnUpdateFile(m_record.name.c_str(), size);
  // Kept open for the appends that follow, which ask for "rb+".
  m_opened = true;
  m_mode = "rb+";
  return true;
}

void CAnsiSynchroClientFile::OnData(CNetPack& reader, ka_net::KA_NetClient*) {
  const uint8_t* piece = nullptr;
  int32_t length = 0;
  // An existing file is continued; only when it cannot be opened is it created.
  if (!Open("rb+") && !OpenForUpdate()) {
    KaLog::Error(ka_base::GetEngineLog(), "该文件无法被打开，将无法更新 [ %s ]\n", m_record.name.c_str());
    m_failed = true;
    return;
  }
  DebugNull() << ".";
  // A message without a readable piece counts as zero bytes, so nothing is asked of the write and
  // progress moves by 0.
  if (!reader.GetData(piece, length)) length = 0;
  if (m_file.Write(piece, length) < length) {
    KaLog::Error(ka_base::GetEngineLog(), "数据写入时出错 [ %s ]\n", m_record.name.c_str());
    m_failed = true;
  }
  OnUpdateProgress(length, 0);
}

void CAnsiSynchroClientFile::OnEnd(int32_t) {}

CTempAnsiSynchroClientFile::CTempAnsiSynchroClientFile(const std::string& targetName)
    : CSynchroClientFile(targetName), m_targetName(targetName), m_tempFile(kTempName) {}

CTempAnsiSynchroClientFile::~CTempAnsiSynchroClientFile() { Close(); }

int32_t CTempAnsiSynchroClientFile::GetType() { return 1; }
int32_t CTempAnsiSynchroClientFile::GetSize() { return m_tempFile.GetSize(); }
void CTempAnsiSynchroClientFile::GetMD5(uint8_t digest[16]) { m_tempFile.GetMD5(digest); }
void CTempAnsiSynchroClientFile::GetFullMD5(uint8_t digest[16]) { m_tempFile.GetFullMD5(digest); }

// The progress display is told the target's name and size once, when m_ready turns true. Making
// the scratch file here also lets the inner object open it with "rb+"; its own OpenForUpdate would
// report the scratch name instead. If creation fails, the piece is still passed on and the inner
// object tries for itself.
void CTempAnsiSynchroClientFile::OnData(CNetPack& reader, ka_net::KA_NetClient* client) {
  if (!m_ready && IsFileThere(kTempName)) {
    m_ready = true;
    OnUpdateFile(m_targetName.c_str(), GetRecord().size);
  }
  if (!m_ready) {
    CAnsiFile created;
    if (!created.Create(kTempName)) {
      DebugErr() << "无法创建文件[" << kTempName << "]\n";
    } else {
      created.Close();
      m_ready = true;
      OnUpdateFile(m_targetName.c_str(), GetRecord().size);
    }
  }
  m_tempFile.OnData(reader, client);
}

void CTempAnsiSynchroClientFile::OnEnd(int32_t size) {
  m_decompressedSize = size;
  m_ended = true;
}

void CTempAnsiSynchroClientFile::Clear() { m_tempFile.Clear(); }

bool CTempAnsiSynchroClientFile::Open(const char* mode) { return m_tempFile.Open(mode); }

void CTempAnsiSynchroClientFile::Close() {
  // The scratch file must be closed before FinishDownload opens it again by name to read it back.
  m_tempFile.Close();
  if (!m_ended || !IsFileThere(kTempName)) return;
  // Finished once: a second Close (the destructor's) finds nothing more to do.
  m_ended = false;
  if (!FinishDownload()) {
    DebugErr() << "Download refused, the old file stays [" << m_targetName << "]\n";
  }
  Files()->Remove(kTempName, false, false);
}

bool CTempAnsiSynchroClientFile::FinishDownload() {
  // Work buffers shared by every plain download, grown as files need.
  static CByteBuffer packed;
  static CByteBuffer unpacked;
  // The size limits come before any buffer is reserved, so the announced size cannot ask for more
  // than kDownloadMaxBytes plus one byte. A record that is not valid has no digest to check
  // against.
  if (m_tempFile.HasFailed() || !IsSafeServerPath(m_targetName) || m_decompressedSize < 0 ||
      m_decompressedSize > ka_settings::kDownloadMaxBytes || m_record.valid == 0) {
    return false;
  }
  CAnsiFile temp;
  if (!temp.Open(kTempName, "rb")) return false;
  const int32_t packedSize = temp.GetSize();
  // The extra byte keeps the request above zero: an empty file reserves 1.
  if (packedSize < 0 || !packed.Reserve(static_cast<size_t>(packedSize) + 1) ||
      temp.Read(packedSize, packed.Data()) != packedSize) {
    return false;
  }
  temp.Close();
  if (!unpacked.Reserve(static_cast<size_t>(m_decompressedSize) + 1)) return false;
  // Goes in as the room available and comes back as the length produced. If 1000 bytes were
  // announced and 990 come out, the download is refused.
  uint32_t unpackedSize = static_cast<uint32_t>(m_decompressedSize);
  if (!ka_base::kaUncompressZlib(packed.Data(), static_cast<uint32_t>(packedSize), unpacked.Data(), &unpackedSize) ||
      unpackedSize != static_cast<uint32_t>(m_decompressedSize)) {
    return false;
  }
  ka_base::KaMD5 md5;
  md5.Update(unpacked.Data(), unpackedSize);
  md5.Final();
  // The listed digest is that of the decompressed content, so it is compared only after unpacking
  // and before anything is written near the target.
  if (std::memcmp(md5.GetDigest(), m_record.digest, 16) != 0) return false;

  // A launcher arrives as "game_new.tmp", also when a waiting one is what was compared.
  const bool isLauncher = m_targetName == kLauncher || m_targetName == kNewLauncher;
  const std::string output = isLauncher ? kNewLauncher : m_targetName;
  // The new content is first written beside its destination: "a.txt" is staged as "a.txt.~new",
  // and "game.exe" as "game_new.tmp.~new".
  const std::string staged = output + ".~new";
  CAnsiFile out;
  const bool written = out.Create(staged.c_str()) &&
                       out.Write(unpacked.Data(), static_cast<int32_t>(unpackedSize)) == static_cast<int32_t>(unpackedSize);
  // Closed before the program check and the replacement, which both work on the staged file by
  // name.
  out.Close();
  if (!written) {
    DebugErr() << "无法创建文件" << "[" << output << "]\n";
  } else if (isLauncher && !platform::IsRunnableProgram(staged.c_str())) {
    // Only a program for this machine may wait to replace the launcher.
    DebugErr() << "Not a program for this machine [" << m_targetName << "]\n";
  } else if (platform::ReplaceFile(staged.c_str(), output.c_str(), isLauncher) == platform::FileError::kNone) {
    return true;
  }
  // Each failure after staging began ends here, so no partial staged file is left to be taken for
  // a finished one.
  Files()->Remove(staged.c_str(), false, false);
  return false;
}
