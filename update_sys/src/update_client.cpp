/*
 * Runs the client's side of an update as an exchange of messages. RequestFileList greets, logs in
 * and asks for the list, whose packets ReadFileList collects in m_remoteList. BuildUpdateList then
 * moves one record per call into m_updateList if the local file differs, and StartNextFile
 * requests the file at the front. OnServerPacket routes each incoming message by its command byte,
 * and transfer messages always concern that front file. EndFrontFile completes it and requests the
 * next.
 */
#include "update_client.h"

#include <algorithm>
#include <climits>

#include "ansi_synchro_client_file.h"
#include "debug_interface.h"
#include "game_res_table.h"
#include "ka_log.h"
#include "ka_settings.h"
#include "net_connector.h"
#include "pack_synchro_client_file.h"
#include "self_update.h"
#include "server_path.h"
#include "shared/pack_stream.h"
#include "update_status.h"

namespace {

// Commands of the update-server protocol.
constexpr uint8_t kHello = 120;
constexpr uint8_t kListRequest = 121;
constexpr uint8_t kFileRequest = 122;
constexpr uint8_t kAnswer = 123;
constexpr uint8_t kPackAnswer = 127;
constexpr uint8_t kNothingLeft = 124;
constexpr uint8_t kLogin = 125;
constexpr uint8_t kServerList = 100;
// This and the next three values must stay consecutive: OnServerPacket uses the range 101 to 104
// to recognise the commands that need a file in transfer.
constexpr uint8_t kServerAsk = 101;
constexpr uint8_t kServerPiece = 102;
constexpr uint8_t kServerEnd = 103;
constexpr uint8_t kServerMissing = 104;
constexpr uint8_t kServerText = 105;
constexpr uint8_t kServerText2 = 106;
constexpr uint8_t kServerReset = 107;

constexpr int32_t kPlainFile = 1;
constexpr int32_t kPackFile = 2;
constexpr const char* kLauncher = "game.exe";
constexpr const char* kSkinArchive = "ucfile.kap";

}  // namespace

CUpdateClient::CUpdateClient() = default;

CUpdateClient::~CUpdateClient() { ClearSynchroList(); }

// Dropping the queued objects also ends their files. m_done and m_reset are not touched here.
void CUpdateClient::ClearSynchroList() {
  m_updateList.clear();
  m_remoteList.clear();
  m_listComplete = false;
  m_skinUpdated = false;
}

// Without a connector or a connected client the message is dropped without an error.
void CUpdateClient::Send(CNetPack& message) {
  if (m_connector != nullptr && m_connector->GetClient() != nullptr) SendNetPack(*m_connector->GetClient(), message);
}

void CUpdateClient::RequestFileList() {
  DebugLog() << "清除上一次更新的数据。\n";
  // Cleared before anything is sent, so records of an earlier run cannot mix with the new list.
  ClearSynchroList();
  DebugLog() << "要求要更新的所有文档列表。\n";
  m_done = false;
  CNetPack hello;
  hello << kHello << int32_t{100};
  Send(hello);
  CNetPack login;
  login << kLogin << int32_t{106} << std::string(GetLanString("language")) << std::string(GetLanString("local"))
        << std::string(ka_settings::kUpdateAccount) << std::string(ka_settings::kUpdatePassword) << std::string();
  Send(login);
  CNetPack request;
  request << kListRequest;
  Send(request);
}

// Reads one packet of the list and answers true when it was the last, so a long list can arrive in
// several packets that add to the same m_remoteList.
bool CUpdateClient::ReadFileList(CNetPack& reader) {
  DebugLog() << "收到要更新的文件列表。\n";
  int32_t count = 0;
  reader >> count;
  // The count is the server's word only: the records end at the first one that is not there.
  for (int32_t i = 0; i < count && !reader.HasFailed(); ++i) {
    FileRecord record;
    record.valid = 1;
    reader >> record.kind >> record.size >> record.name;
    // The digest is raw bytes, so its length is checked as well; a record cut short is not added.
    const bool digestRead = reader.Read(record.digest, sizeof record.digest) == sizeof record.digest;
    if (reader.HasFailed() || !digestRead) break;
    DebugNull() << "收到文件[" << record.name << "]" << "MD5[" << Md5Hex(record.digest) << "]\n";
    m_remoteList.push_back(record);
  }
  int32_t more = 0;
  reader >> more;
  // Only a cleanly read nonzero value means that more follows. A packet whose reading failed ends
  // the list with the records gathered so far.
  if (more != 0 && !reader.HasFailed()) return false;
  DebugLog() << "服务端文件一共有[" << static_cast<int32_t>(m_remoteList.size()) << "]个。\n";
  return true;
}

// Handles one record per call and answers false while it does so; true comes only from the call
// that finds m_remoteList empty and announces the totals. It therefore has to be called again
// until it answers true.
bool CUpdateClient::BuildUpdateList() {
  if (m_remoteList.empty()) {
    // Summed wide: the sizes are the server's word, and a huge one must not wrap the total.
    int64_t total = 0;
    for (const auto& file : m_updateList) total += file->GetRecord().size;
    const int32_t count = static_cast<int32_t>(m_updateList.size());
    // Two files of 2,000,000,000 bytes add up to 4,000,000,000, which is reported as
    // 2,147,483,647.
    OnUpdateBegin(static_cast<int32_t>(std::clamp<int64_t>(total, 0, INT32_MAX)), count);
    DebugLog() << "一共要更新文件数:" << count << "\n";
    return true;
  }
  // A copy, since the pop destroys the element.
  const FileRecord remote = m_remoteList.front();
  m_remoteList.pop_front();
  if (!IsSafeServerPath(remote.name)) {
    DebugErr() << "Refused a name outside the game folder [" << remote.name << "]\n";
    return false;
  }
  FileRecord local = remote;
  // A new launcher downloaded before but not installed yet is what gets compared.
  local.name = LocalFileFor(remote.name);
  std::unique_ptr<CSynchroClientFile> file(CreateSynchroFile(local));
  if (!file) return false;
  // local is the server's record under the local name, so equality means the file is already
  // current and nothing is queued.
  if (file->Open("rb") && file->GetLocalRecord() == local) return false;
  // A plain file is received through the temporary-file class; a pack keeps the object just used
  // for the comparison.
  if (remote.kind == kPlainFile) {
    file = std::make_unique<CTempAnsiSynchroClientFile>(local.name);
  }
  // Puts back the server's own name, which StartNextFile sends and which the launcher and skin
  // checks compare.
  file->SetRecord(remote);
  // The launcher goes to the front and so is transferred before the other files.
  if (remote.name == kLauncher) {
    m_updateList.push_front(std::move(file));
  } else {
    m_updateList.push_back(std::move(file));
  }
  return false;
}

// The requested file stays at the front of the queue during its transfer, because OnServerPacket
// looks for it there. An empty queue sets m_done and tells the server that nothing is left.
void CUpdateClient::StartNextFile() {
  if (m_updateList.empty()) {
    DebugLog() << "所有文件更新完成。\n";
    m_done = true;
    CNetPack end;
    end << kNothingLeft;
    Send(end);
    return;
  }
  CSynchroClientFile& front = *m_updateList.front();
  DebugNull() << "--------开始更新文件[" << front.GetRecord().name << "]\n";
  front.Clear();
  OnUpdateProgress(0, 1);
  CNetPack request;
  request << kFileRequest << front.GetRecord().name;
  Send(request);
}

// Needs a non-empty queue, which OnServerPacket checks before calling.
void CUpdateClient::EndFrontFile(CNetPack& reader) {
  std::unique_ptr<CSynchroClientFile> front = std::move(m_updateList.front());
  m_updateList.pop_front();
  // Copied because the name is needed after the object is deleted.
  const std::string name = front->GetRecord().name;
  DebugNull() << "\n文件[" << name << "]更新结束。\n";
  int32_t size = 0;
  // Only plain files take a size from the message; for others OnEnd gets 0.
  if (front->GetRecord().kind == kPlainFile) reader >> size;
  front->OnEnd(size);
  // Deleting the object completes the file on disk.
  front.reset();
  // After the skin archive no further file is requested here; the rest stays queued until
  // StartNextFile is called again.
  if (name == kSkinArchive) {
    m_skinUpdated = true;
    return;
  }
  StartNextFile();
}

// Answers false only for an unknown command; ignored messages count as handled.
bool CUpdateClient::OnServerPacket(ka_base::KaMemPacket& packet) {
  CNetPack reader(&packet);
  uint8_t command = 0;
  reader >> command;
  const bool noFront = m_updateList.empty();
  // The cases for these commands use front(), which is undefined on an empty list, so a late or
  // stray message stops here.
  if (noFront && command >= kServerAsk && command <= kServerMissing) {
    DebugLog() << "No file is in transfer: server message " << static_cast<int32_t>(command) << " ignored\n";
    return true;
  }
  switch (command) {
    case kServerList:
      if (ReadFileList(reader)) m_listComplete = true;
      return true;
    case kServerAsk: {
      CNetPack answer;
      answer << kAnswer;
      // A pack is acknowledged with two bytes, 123 and 127, a plain file with 123 alone.
      if (m_updateList.front()->GetRecord().kind == kPackFile) answer << kPackAnswer;
      Send(answer);
      return true;
    }
    case kServerPiece:
      m_updateList.front()->OnData(reader, m_connector != nullptr ? m_connector->GetClient() : nullptr);
      return true;
    case kServerMissing:
      DebugLog() << "服务端该文件不存在[" << m_updateList.front()->GetRecord().name << "]\n";
      [[fallthrough]];
    case kServerEnd:
      EndFrontFile(reader);
      return true;
    case kServerText:
    case kServerText2: {
      std::string text;
      reader >> text;
      // This one key is looked up in the language table; other text is shown as the server sent
      // it.
      const char* shown = text == "msg_client_language_version_err" ? GetLanString(text.c_str()) : text.c_str();
      if (m_connector != nullptr) m_connector->SetText(shown);
      return true;
    }
    case kServerReset:
      ClearSynchroList();
      // These pieces are only written to the log; nothing is started here, and m_reset records the
      // request.
      for (const char* text : {"WinExec ", "game.exe", "\n", "server reset client end\n"}) {
        ka_base::KaLog::Info(ka_base::GetEngineLog(), "%s", text);
      }
      m_reset = true;
      return true;
    default:
      DebugLog() << "从服务器发到客户端的未知命令[可能客户端版本太旧]！\n";
      return false;
  }
}
