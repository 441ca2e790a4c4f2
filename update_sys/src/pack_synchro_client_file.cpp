#include "pack_synchro_client_file.h"

#include <cstring>
#include <memory>

#include "ansi_synchro_client_file.h"
#include "block_buffer.h"
#include "byte_buffer.h"
#include "debug_interface.h"
#include "game_res_table.h"
#include "ka_compress.h"
#include "ka_log.h"
#include "ka_md5.h"
#include "normal_pack.h"
#include "pack_manager.h"
#include "server_path.h"
#include "shared/pack_stream.h"
#include "ka_settings.h"
#include "update_status.h"

namespace {

using ka_base::KaLog;

// Sub-commands of the pack sub-protocol.
constexpr uint8_t kAnswer = 123;
constexpr uint8_t kServerEntryList = 100;
constexpr uint8_t kServerIgnored = 101;
constexpr uint8_t kServerEntryPiece = 102;
constexpr uint8_t kServerEntryEnd = 103;
constexpr uint8_t kServerEntryMissing = 104;
constexpr uint8_t kServerPackHeader = 108;
constexpr uint8_t kClientHeaderTaken = 121;
constexpr uint8_t kClientNextEntry = 122;
constexpr uint8_t kClientNoEntryLeft = 124;

// Pack open kinds of the pack manager: plain reading and update.
constexpr int32_t kOpenRead = 0;
constexpr int32_t kOpenUpdate = 1;

void AppendLittleEndian(std::string& bytes, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
}

}  // namespace

CPackManager& GetPackManager() {
  static CPackManager* manager = [] {
    auto* made = new CPackManager();
    made->RegisterDefaults();
    return made;
  }();
  return *manager;
}

std::string TempPackName(const std::string& name) {
  const size_t component = name.find_last_of("\\/");
  const size_t dot = name.rfind('.');
  const bool dotInLastComponent = dot != std::string::npos && (component == std::string::npos || dot > component);
  return (dotInLastComponent ? name.substr(0, dot) : name) + "_temp.tmp";
}

CSynchroClientFile* CreateSynchroFile(const FileRecord& record) {
  if (record.kind == 0) {
    DebugLog() << "该文件类型未知！[" << record.name << "]！\n";
    return nullptr;
  }
  if (!IsSafeServerPath(record.name)) {
    DebugErr() << "Refused a name outside the game folder [" << record.name << "]\n";
    return nullptr;
  }
  if (record.kind == 1) return new CAnsiSynchroClientFile(record.name);
  if (record.kind != 2) return nullptr;
  CPackManager& packs = GetPackManager();
  if (packs.OpenPackFile(record.name, kOpenUpdate, "rb+", false)) {
    const std::string tempName = TempPackName(record.name);
    packs.ClosePack(tempName);
    if (!packs.CreatePack(tempName, false, 0)) return nullptr;
    return new CPackSynchroClientFile(record.name, packs.FindPack(record.name), packs.FindPack(tempName));
  }
  if (!packs.CreatePack(record.name, false, 0)) return nullptr;
  DebugNull() << "创建Pack文件[" << record.name << "]！\n";
  return new CPackSynchroClientFile(record.name, packs.FindPack(record.name), false);
}

CSynchroClientFile* CreateLocalSynchroFile(const std::string& name) {
  CPackManager& packs = GetPackManager();
  if (packs.IsPack(name) && packs.OpenPackFile(name, kOpenRead, "rb", false)) {
    return new CPackSynchroClientFile(name, packs.FindPack(name), true);
  }
  auto plain = std::make_unique<CAnsiSynchroClientFile>(name);
  if (!plain->Open("rb")) return nullptr;
  plain->Close();
  return plain.release();
}

bool MergeTempPack(CPack* target, CPack* write, bool deleteWhenNew, const std::set<std::string>& stale) {
  CPackManager& packs = GetPackManager();
  if (target == write) {
    if (deleteWhenNew) packs.DeletePack(write);
    return true;
  }
  bool merged = false;
  if (!deleteWhenNew) {
    merged = packs.MergePack(target, write, true, true, false);
    if (!merged) {
      DebugNull() << "合并临时包失败\n";
    } else {
      for (const std::string& name : stale) target->RemoveFile(name);
      target->Save();
    }
  }
  packs.DeletePack(write);
  return merged || deleteWhenNew;
}

CPackSynchroClientFile::CPackSynchroClientFile(const std::string& name, CPack* target, CPack* write)
    : CSynchroClientFile(name), m_target(target), m_write(write) {}

CPackSynchroClientFile::CPackSynchroClientFile(const std::string& name, CPack* pack, bool digestOnly)
    : CSynchroClientFile(name), m_target(pack), m_write(pack), m_digestOnly(digestOnly) {}

CPackSynchroClientFile::~CPackSynchroClientFile() {
  TheBlockBuffer().Release();
  // Kept by name: finishing may delete the pack object.
  const std::string targetName = m_target->GetName();
  if (!m_digestOnly) {
    m_write->Save();
    DebugNull() << "<<<<<<<<<<<<<" << m_write->GetName() << "包写入>>>>>>>>>>>>>>>>>>\n";
    // A pack this update created is kept only when its download ran to the end: a cut-off one
    // would keep the empty time range of the header step, which no later download meets.
    const bool discard = !m_headerReceived || (m_target == m_write && !m_complete);
    MergeTempPack(m_target, m_write, discard, m_stale);
  }
  GetPackManager().ClosePack(targetName);
}

int32_t CPackSynchroClientFile::GetType() { return 2; }

int32_t CPackSynchroClientFile::GetSize() {
  uint32_t size = 0;
  for (const FileInfo* entry : m_target->GetFileList()) size += entry->SizeInPack;
  return static_cast<int32_t>(size);
}

void CPackSynchroClientFile::Digest(uint8_t digest[16], bool withTimeRange) {
  std::string bytes;
  for (const FileInfo* entry : m_target->GetFileList()) bytes.append(reinterpret_cast<const char*>(entry->MD5), 16);
  if (withTimeRange) {
    uint32_t start = 0, end = 0;
    m_target->GetTimeRange(start, end);
    AppendLittleEndian(bytes, start);
    AppendLittleEndian(bytes, end);
  }
  ka_base::KaMD5 md5;
  md5.Update(bytes.data(), bytes.size());
  md5.Final();
  md5.GetDigest(digest);
}

void CPackSynchroClientFile::GetMD5(uint8_t digest[16]) {
  Digest(digest, false);
  DebugNull() << "得到包[" << m_record.name << "]的MD5值[" << Md5Hex(digest) << "]\n";
}

void CPackSynchroClientFile::GetFullMD5(uint8_t digest[16]) {
  Digest(digest, true);
  DebugNull() << "得到包[" << m_record.name << "]的完全MD5值[" << Md5Hex(digest) << "]\n";
}

void CPackSynchroClientFile::OnData(CNetPack& reader, ka_net::KA_NetClient* client) {
  CNetPack answer;
  answer << kAnswer;
  uint8_t sub = 0;
  reader >> sub;
  bool send = false;
  switch (sub) {
    case kServerEntryList:
      if (ReadEntryList(reader)) {
        RequestNextEntry(answer);
        send = true;
      }
      break;
    case kServerEntryPiece: {
      DebugNull() << ".";
      const uint8_t* piece = nullptr;
      int32_t length = 0;
      if (!reader.GetData(piece, length) || !TheBlockBuffer().Append(piece, static_cast<size_t>(length))) length = 0;
      OnUpdateProgress(length, 0);
      break;
    }
    case kServerEntryMissing:
      if (!m_entries.empty()) DebugLog() << "服务器端该文件不存在[" << m_entries.front().Name << "]\n";
      [[fallthrough]];
    case kServerEntryEnd:
      if (!m_entries.empty()) {
        StoreFrontEntry();
        m_entries.pop_front();
      }
      TheBlockBuffer().Release();
      RequestNextEntry(answer);
      send = true;
      break;
    case kServerPackHeader:
      m_mainVersion.clear();
      m_subVersion.clear();
      m_startTime = 0;
      m_endTime = 0;
      reader >> m_mainVersion >> m_subVersion >> m_startTime >> m_endTime;
      m_write->SetContentVersions(m_mainVersion, m_subVersion);
      m_write->SetTimeRange(0, 0);
      m_headerReceived = true;
      answer << kClientHeaderTaken;
      send = true;
      break;
    case kServerIgnored:
      break;
    default:
      DebugLog() << "未知格式的包！\n";
      break;
  }
  if (send && client != nullptr) SendNetPack(*client, answer);
}

void CPackSynchroClientFile::StoreFrontEntry() {
  // The work buffer of every entry, grown as entries need.
  static CByteBuffer content;
  const FileInfo& entry = m_entries.front();
  CCompress* method = GetPackManager().GetCompress(entry.CompressMode, entry.CompressVersion);
  CBlockBuffer::GatherArea gathered;
  if (method == nullptr || entry.OriginSize > static_cast<uint32_t>(ka_settings::kDownloadMaxBytes) ||
      !TheBlockBuffer().GatherAll(gathered) || !content.Reserve(size_t{entry.OriginSize} + 1)) {
    DebugErr() << "Pack entry refused [" << entry.Name << "]\n";
    return;
  }
  uint32_t size = entry.OriginSize;
  ka_base::KaMD5 md5;
  const bool decoded =
      ka_base::kaUncompressZlib(gathered.data, static_cast<uint32_t>(gathered.size), content.Data(), &size) &&
      size == entry.OriginSize;
  if (decoded) {
    md5.Update(content.Data(), size);
    md5.Final();
  }
  if (!decoded || std::memcmp(md5.GetDigest(), entry.MD5, 16) != 0 ||
      !m_write->AddFileData(entry.Name, content.Data(), size, method, entry.WriteTime, true)) {
    DebugErr() << "Pack entry refused [" << entry.Name << "]\n";
  }
}

void CPackSynchroClientFile::RequestNextEntry(CNetPack& answer) {
  if (m_entries.empty()) {
    m_complete = m_headerReceived;
    if (m_headerReceived) m_write->SetTimeRange(static_cast<uint32_t>(m_startTime), static_cast<uint32_t>(m_endTime));
    DebugNull() << "所有包内文件更新完成。\n";
    answer << kClientNoEntryLeft;
    return;
  }
  const std::string& name = m_entries.front().Name;
  DebugNull() << "\n[" << name << "]";
  KaLog::Info(ka_base::GetEngineLog(), "\n %s", name.c_str());
  answer << kClientNextEntry << name;
}

bool CPackSynchroClientFile::ReadEntryList(CNetPack& reader) {
  DebugNull() << "收到要更新的包内文件列表。\n";
  int32_t count = 0;
  reader >> count;
  // The count is the server's word only: the records end at the first one that is not there.
  for (int32_t i = 0; i < count && !reader.HasFailed(); ++i) {
    FileInfo entry;
    int32_t offset = 0, sizeInPack = 0, originSize = 0, mode = 0, version = 0, writeTime = 0;
    reader >> entry.Name >> offset >> sizeInPack >> originSize >> mode >> version >> writeTime;
    const bool digestRead = reader.Read(entry.MD5, sizeof entry.MD5) == sizeof entry.MD5;
    if (reader.HasFailed() || !digestRead) break;
    entry.Offset = static_cast<uint32_t>(offset);
    entry.SizeInPack = static_cast<uint32_t>(sizeInPack);
    entry.OriginSize = static_cast<uint32_t>(originSize);
    entry.CompressMode = static_cast<uint32_t>(mode);
    entry.CompressVersion = static_cast<uint32_t>(version);
    entry.WriteTime = static_cast<uint32_t>(writeTime);
    m_entries.push_back(entry);
  }
  int32_t more = 0;
  reader >> more;
  if (more != 0 && !reader.HasFailed()) return false;
  DebugNull() << "一共收到包内的文件：" << static_cast<int32_t>(m_entries.size()) << "\n";

  std::set<std::string> local;
  for (const FileInfo* entry : m_target->GetFileList()) local.insert(entry->Name);
  std::string writeMain, writeSub, targetMain, targetSub;
  m_write->GetContentVersions(writeMain, writeSub);
  m_target->GetContentVersions(targetMain, targetSub);
  if (writeMain != targetMain) {
    UpdateStatus().SetFailed(GetLanString("msg_language_version_err"));
    return true;
  }
  uint32_t total = 0;
  for (auto it = m_entries.begin(); it != m_entries.end();) {
    local.erase(it->Name);
    const FileInfo* present = m_target->FindEntry(it->Name);
    if (present != nullptr && std::memcmp(present->MD5, it->MD5, 16) == 0) {
      it = m_entries.erase(it);
      continue;
    }
    total += it->OriginSize;
    ++it;
  }
  m_stale = local;
  OnUpdateFile("pack", static_cast<int32_t>(total));
  return true;
}

void CPackSynchroClientFile::OnEnd(int32_t) {}
void CPackSynchroClientFile::Clear() {}
bool CPackSynchroClientFile::Open(const char*) { return true; }
void CPackSynchroClientFile::Close() {}
