/*
 * Runs updates on a worker thread, fed by a queue that the UI thread fills. Run takes a start
 * command and DoUpdate works in two phases: the list phase fills m_servers and may already find
 * the local copy current, and the update phase tries those servers in turn. Both phases wait by
 * pumping, which ticks the network, compares files and looks for new commands. The phases and the
 * message handlers share their outcome through m_done, m_abort and m_close, so these are checked
 * after the waits, and m_close also ends the command loop.
 */
#include "update_thread.h"

#include <cstdarg>
#include <cstring>
#include <ctime>

#include "debug_interface.h"
#include "game_res_table.h"
#include "ka_assert.h"
#include "ka_base.h"
#include "ka_log.h"
#include "ka_md5.h"
#include "net_connector.h"
#include "pack_manager.h"
#include "pack_synchro_client_file.h"
#include "platform/clock.h"
#include "platform/critical_section.h"
#include "platform/files.h"
#include "platform/open_url.h"
#include "platform/sleep.h"
#include "shared/pack_stream.h"
#include "self_update.h"
#include "startup.h"
#include "update_client.h"
#include "update_status.h"

using platform::CriticalSectionGuard;

namespace {

constexpr size_t kFieldLimit = 59;
constexpr int kListAttempts = 3;
constexpr uint32_t kPollMs = 20;
constexpr const char* kDumpFile = "upc_dump.txt";
// Kind tags of the pack manager: left open by an update, left open by a repair.
constexpr int32_t kKindUpdate = 1;
constexpr int32_t kKindRepair = 3;

// A null text becomes an empty string, and longer text is cut to 59 bytes.
std::string Field(const char* text) { return std::string(text != nullptr ? text : "").substr(0, kFieldLimit); }

// The localized text of key formatted with one number, or the key when the text does not take
// exactly one.
std::string FormatWithNumber(const char* key, int value) {
  char text[CUpdateStatus::kTextSize];
  std::snprintf(text, sizeof text, GetLanFormat(key, "%d"), value);
  return text;
}

}  // namespace

CUpdateThread& TheUpdateThread() {
  static CUpdateThread thread;
  return thread;
}

// Taking end() here relies on m_servers being declared before m_cursor in the class, so that the
// map already exists.
CUpdateThread::CUpdateThread() : m_cursor(m_servers.end()) {}

CUpdateThread::~CUpdateThread() {
  // The stop comes first, while the object is still complete, because the thread uses these
  // members and calls the overridden OnExitThread. That method deletes the client, so a client
  // still present afterwards is reported.
  Stop(0);
  if (m_pUpdateClient != nullptr) ka_base::kaAssertReport("m_pUpdateClient==NULL", __FILE__, __LINE__);
  if (m_dumpFile != nullptr) std::fclose(m_dumpFile);
}

void CUpdateThread::Log(const char* format, ...) {
  va_list args;
  va_start(args, format);
  ka_base::KaLog* log = ka_base::GetEngineLog();
  if (log != nullptr && log->GetLevel() >= 6) log->LogV(6, format, args);
  va_end(args);
}

void CUpdateThread::SetStatus(int32_t status, const char* text) { UpdateStatus().Set(status, text); }

void CUpdateThread::SetFailed(const char* text) { UpdateStatus().SetFailed(text); }

void CUpdateThread::PostStart(const char* name, const char* ip, int32_t port) {
  CriticalSectionGuard guard(m_lock);
  if (!m_listCmd.empty() && m_listCmd.front()->iCmdID == kStart) m_listCmd.pop_front();
  auto command = std::make_unique<UpdateCommand>();
  command->iCmdID = kStart;
  command->name = Field(name);
  command->ip = Field(ip);
  // The field holds the port of a start but the close flag of a stop, so iCmdID must be checked
  // before it is read.
  command->portOrClose = port;
  m_listCmd.push_back(std::move(command));
}

void CUpdateThread::PostStop(bool close) {
  CriticalSectionGuard guard(m_lock);
  if (m_listCmd.empty()) {
    auto command = std::make_unique<UpdateCommand>();
    command->iCmdID = kStop;
    command->portOrClose = close ? 1 : 0;
    m_listCmd.push_back(std::move(command));
  } else if (m_listCmd.back()->iCmdID == kStart) {
    m_listCmd.pop_back();
  }
}

std::unique_ptr<CUpdateThread::UpdateCommand> CUpdateThread::PopCommand() {
  CriticalSectionGuard guard(m_lock);
  if (m_listCmd.empty()) return nullptr;
  std::unique_ptr<UpdateCommand> command = std::move(m_listCmd.front());
  m_listCmd.pop_front();
  return command;
}

int CUpdateThread::OnInitThread() {
  std::printf("CUpdateThread::OnInitThread\n");
  std::fflush(stdout);
  // The client is created and deleted by the thread's own start and exit hooks, so it exists for
  // the whole of Run.
  m_pUpdateClient = std::make_unique<CUpdateClient>();
  return 0;
}

int CUpdateThread::OnExitThread(int) {
  std::printf("CUpdateThread::OnExitThread\n");
  std::fflush(stdout);
  m_pUpdateClient.reset();
  return 0;
}

int CUpdateThread::Run() {
  // Commands posted during the check stay in the queue and are taken once the loop begins.
  CheckDataPack();
  m_close = false;
  m_done = false;
  while (true) {
    m_current = PopCommand();
    if (m_current != nullptr) {
      // A stop without the close flag has no effect here, since no update is running that it could
      // abort.
      if (m_current->iCmdID == kStart) {
        Log("开始从 %s 更新\n", m_current->name.c_str());
        m_updating = true;
        DoUpdate();
        m_updating = false;
        Log("结束从 %s 更新\n", m_current->name.c_str());
      } else if (m_current->iCmdID == kStop && m_current->portOrClose != 0) {
        m_close = true;
      }
      m_current.reset();
    }
    // The flag may also have been set inside DoUpdate, by a close command that Pump took or by a
    // server reset, so it is tested after every pass.
    if (m_close) break;
    platform::SleepMs(kPollMs);
  }
  return 0;
}

void CUpdateThread::CheckDataPack() {
  Log("开始检查资源包 '%s'\n", kDataPack);
  CPackManager& packs = GetPackManager();
  const int32_t kind = packs.GetPackKind(kDataPack);
  if (kind == kKindUpdate) {
    SetStatus(6, GetLanString("msg_res_wrong_wait_please"));
    Log("  资源损坏，修复可能需要几分钟，请稍等\n");
    if (!packs.RepairPack(kDataPack)) Log("  修复失败！\n");
    SetStatus(0, nullptr);
  } else if (kind == kKindRepair) {
    char text[CUpdateStatus::kTextSize];
    std::snprintf(text, sizeof text, GetLanFormat("msg_res_wrong_download_please", "%s"), kDataPack);
    // This status stays after the check and is replaced when a later start reports its own.
    SetStatus(6, text);
    Log("  资源已经损坏，请重新下载\n");
  }
  Log("检查资源包完成\n");
}

void CUpdateThread::Pump() {
  // Counted afresh for each step: OnUpdatePacket raises it for messages that arrive during the
  // tick, and the rest below depends on it.
  m_packetsInStep = 0;
  ka_base::kaGetBase()->Tick();
  CUpdateClient* client = m_pUpdateClient.get();
  const bool examining = client != nullptr && client->IsListComplete();
  // BuildUpdateList looks at one record per call, so between two files the network is still ticked
  // and a stop is still noticed. Once the list is used up, the first file is requested and the
  // flag is cleared, which keeps later steps from examining again. The run can end right there
  // when nothing differs, hence the check of IsDone.
  if (examining && client->BuildUpdateList()) {
    client->StartNextFile();
    client->SetListComplete(false);
    if (client->IsDone()) m_done = true;
  }
  // A step rests only when nothing happened in it: while pieces arrive or the file list is being
  // examined, the next step follows at once, so a download is not held to one tick's worth of
  // data every 20 ms.
  if (m_packetsInStep == 0 && !examining) platform::SleepMs(kPollMs);
  // Whatever its kind, a command taken here ends the current update and is not carried out later;
  // only a close flag is kept, in m_close.
  if (std::unique_ptr<UpdateCommand> command = PopCommand()) {
    m_abort = true;
    if (command->iCmdID == kStop && command->portOrClose != 0) m_close = true;
  }
}

bool CUpdateThread::WaitReply(CNetConnector& connector) {
  const int64_t start = platform::SystemSeconds();
  while (true) {
    Pump();
    // Completion is tested before the abort, so a reply arriving in the same step as a command
    // still returns true. Callers therefore have to look at m_abort themselves.
    if (connector.IsDone()) return true;
    if (m_abort) return false;
    if (platform::SystemSeconds() - start >= kReplyWaitSeconds) {
      Log("    超时\n");
      return false;
    }
  }
}

void CUpdateThread::AddUpdateServer(int32_t eval, const char* ip, int32_t port) {
  // Inserted after the servers of the same Eval, so they keep their arrival order.
  m_servers.emplace(eval, UpdateServer{Field(ip), port});
}

const CUpdateThread::UpdateServer& CUpdateThread::NextServer() {
  // The flag makes the first call return the lowest Eval instead of stepping past it. With servers
  // A, B and C the calls give A, B, C and then A again. The map must not be empty, which
  // RunListPhase ensures before the update phase starts.
  if (m_cursorBeforeFirst || m_cursor == m_servers.end() || ++m_cursor == m_servers.end()) {
    m_cursor = m_servers.begin();
  }
  m_cursorBeforeFirst = false;
  return m_cursor->second;
}

bool CUpdateThread::OnServerList(ka_base::KaMemPacket& packet) {
  m_servers.clear();
  // Clearing the map invalidates the old cursor, so it has to be set again before anything uses
  // it.
  m_cursor = m_servers.end();
  m_cursorBeforeFirst = true;
  uint8_t count = 0;
  if (!packet.ReadByte(count)) return false;
  const std::time_t now = static_cast<std::time_t>(platform::SystemSeconds());
  std::tm local{};
  localtime_r(&now, &local);
  char when[32];
  // The format has no line end of its own because asctime_r already puts one at the end of its
  // text.
  Log("    收到更新服务器列表, 个数为 %d at %s", count, asctime_r(&local, when));
  for (int i = 0; i < count; ++i) {
    const char* ip = nullptr;
    uint16_t port = 0;
    uint8_t eval = 0;
    if (!packet.ReadString(ip) || !packet.ReadBytes(&port, 2) || !packet.ReadByte(eval)) return false;
    AddUpdateServer(eval, ip, port);
    Log("      IP=%s  Port=%d  Eval=%d\n", ip, port, eval);
  }
  // An empty list is a valid reply that is read no further; RunListPhase then reports that there
  // is no update server.
  if (count == 0) return true;
  const char* digest = nullptr;
  uint8_t names = 0;
  if (!packet.ReadString(digest) || !packet.ReadByte(names)) return false;
  const std::string expected = digest;
  // The version digest is the MD5 of the joined hex digests of the named files, in the order the
  // server sends the names. Changing that order or the hex form would make the comparison fail
  // even for identical files.
  std::string digestText;
  if (g_dumpInfo) {
    if (m_dumpFile != nullptr) std::fclose(m_dumpFile);
    m_dumpFile = platform::OpenFile(kDumpFile, "wt", platform::FileShare::kDenyWrite, nullptr);
  }
  for (int i = 0; i < names; ++i) {
    const char* name = nullptr;
    if (!packet.ReadString(name)) return false;
    const std::string localName = LocalFileFor(name);
    std::unique_ptr<CSynchroClientFile> file(CreateLocalSynchroFile(localName));
    // A file for which no object can be made adds nothing to the joined text, and the remaining
    // names are still read.
    if (!file) continue;
    Md5Value value;
    value.finished = 1;
    file->GetMD5(value.digest);
    const std::string hex = Md5HexDigest(value, "");
    digestText += hex;
    if (m_dumpFile != nullptr) {
      std::fprintf(m_dumpFile, "%s\t%s\n", localName.c_str(), hex.c_str());
      // Flushed after each line, so the dump can be read while the file stays open.
      std::fflush(m_dumpFile);
    }
  }
  GetPackManager().ClosePack(kDataPack);
  Md5Value version;
  Md5OfString(version, digestText);
  if (Md5HexDigest(version, "") == expected) {
    Log("md5相同，不需要更新.\n");
    // This is not a failure: the reply is still valid, and RunListPhase turns the flag into status
    // 9 without contacting an update server.
    m_done = true;
  }
  return true;
}

bool CUpdateThread::OnUpdatePacket(ka_base::KaMemPacket& packet) {
  ++m_packetsInStep;
  CUpdateClient& client = *m_pUpdateClient;
  if (!client.OnServerPacket(packet)) return false;
  // This has to come before ClearSynchroList below, which clears the skin flag. The event is
  // raised on the update thread, so the receiver must not assume it is on the UI thread.
  if (client.IsSkinUpdated() && m_events != nullptr) m_events->OnConfigChanged();
  if (client.IsDone()) {
    m_done = true;
    client.ClearSynchroList();
    // ClearSynchroList leaves the reset flag alone, so it can still be read here.
    if (client.IsReset()) m_close = true;
    return false;
  }
  if (client.IsReset()) {
    m_close = true;
    return false;
  }
  return true;
}

bool CUpdateThread::RunListPhase(const UpdateCommand& command) {
  CNetListConnector connector;
  int attempts = kListAttempts;
  while (attempts > 0) {
    // Attempts count down, so the texts are the plain one, then retry with 2, then retry with 1.
    // The temporary string lives until the call returns, and the status copies it.
    SetStatus(1, attempts == kListAttempts ? GetLanString("msg_connect_server")
                                           : FormatWithNumber("msg_connect_server_retry", attempts).c_str());
    Log("  连接(%d)列表服务器 '%s' IP=%s:%d\n", attempts, command.name.c_str(), command.ip.c_str(),
        command.portOrClose);
    if (!connector.Create(this) || !connector.Connect(command.ip.c_str(), command.portOrClose)) {
      if (m_abort) {
        Log("    用户中止\n");
        // Leaving the loop this way keeps attempts above zero, so an abort is never taken for a
        // run of failed connections.
        break;
      }
      Log("    连接失败 (%s)\n", connector.GetText());
      connector.CloseClient();
      --attempts;
      continue;
    }
    Log("    连接成功，正在获取服务器列表\n");
    SetStatus(2, GetLanString("msg_compare_version"));
    if (!connector.RequestServerList()) {
      if (m_abort) {
        Log("    用户中止\n");
        break;
      }
      Log("    获取列表失败\n");
      connector.CloseClient();
      --attempts;
      continue;
    }
    switch (connector.GetReplyType()) {
      case 11:
        Log("    获取列表成功\n");
        break;
      case 2:
        Log("    服务器要求关闭客户端并转到 %s\n", connector.GetText());
        // Only a web address is opened, never a file or a program.
        platform::OpenUrl(connector.GetText());
        return false;
      case 13:
        Log("    服务器返回 %s\n", connector.GetText());
        SetFailed(connector.GetText());
        return false;
      default:
        Log("    服务器返回未知错误\n");
        SetFailed(GetLanString("msg_client_version_err"));
        return false;
    }
    // The break inside the switch only leaves the switch; this one ends the retries after a good
    // list.
    break;
  }
  if (m_abort) return false;
  if (attempts == 0) {
    Log("    尝试%d次后还是无法连接列表服务器，退出更新\n", kListAttempts);
    SetFailed(GetLanString("msg_can_not_connect_server"));
    return false;
  }
  if (m_done) {
    Log("    当前已经是最新版本，退出更新\n");
    SetStatus(9, GetLanString("msg_you_already_last_version"));
    return false;
  }
  if (m_servers.empty()) {
    Log("    当前没有可用的更新服务器，退出更新\n");
    SetFailed(GetLanString("msg_not_update_server"));
    return false;
  }
  return true;
}

void CUpdateThread::RunUpdatePhase() {
  CNetUpdateConnector connector;
  m_pUpdateClient->SetConnector(&connector);
  const int servers = static_cast<int>(m_servers.size());
  // Each server gets at least one try, and a short list is gone through again: 2 servers give 3
  // tries (first, second, first), 5 servers give 5.
  const int tries = servers < kListAttempts ? kListAttempts : servers;
  int attempts = tries;
  m_cursorBeforeFirst = true;
  while (attempts > 0) {
    SetStatus(3, attempts == tries ? GetLanString("msg_connect_update_server")
                                   : FormatWithNumber("msg_connect_update_server_retry", attempts).c_str());
    const UpdateServer& server = NextServer();
    Log("  连接(%d)更新服务器 IP=%s:%d\n", attempts, server.ip.c_str(), server.port);
    if (!connector.Create(this) || !connector.Connect(server.ip.c_str(), server.port)) {
      if (m_abort) {
        Log("    用户中止\n");
        break;
      }
      Log("    连接失败(%s)\n", connector.GetText());
      connector.CloseClient();
      --attempts;
      continue;
    }
    Log("    连接成功，正在获取更新文件列表\n");
    SetStatus(4, GetLanString("msg_updating"));
    m_pUpdateClient->RequestFileList();
    connector.RunUpdate();
    if (m_abort) Log("    用户中止\n");
    // Only a failed connection leads to the next server. Once connected, the result of this
    // exchange stands, whether it finished, failed or was aborted.
    break;
  }
  // Every way out of the loop passes here. The connector is a local object, so the client must let
  // go of its pointer before this method returns.
  m_pUpdateClient->ClearSynchroList();
  m_pUpdateClient->SetConnector(nullptr);
  if (m_abort) return;
  if (attempts == 0) {
    Log("    尝试%d次后还是无法连接更新服务器，退出更新\n", tries);
    // Reached only when no connection succeeded; the last branch below reports an exchange that
    // began but did not finish.
    SetFailed(GetLanString("msg_can_not_connect_update_server"));
  } else if (m_done) {
    Log("    当前已经是最新版本，退出更新\n");
    SetStatus(9, GetLanString("msg_you_already_last_version"));
  } else {
    Log("    更新失败(%s)\n", connector.GetText());
    SetFailed(connector.GetText());
  }
}

void CUpdateThread::DoUpdate() {
  // Both flags may still be set from the previous update and would end this one at once. m_close
  // is left as it is, because Run still has to see it.
  m_abort = false;
  m_done = false;
  if (RunListPhase(*m_current)) RunUpdatePhase();
}
