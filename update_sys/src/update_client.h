// CUpdateClient: the update thread's side of the update-server protocol for one update run. It
// logs in, receives the server's list of files, decides which local files differ, requests them
// one at a time and hands each received piece to the file's synchronisation object.
//
// Messages (a command byte, then the fields; CNetPack encodings):
//   client 120 long 100 | 125 long 106, language, local, account, password, "" | 121
//          122 name (request a file) | 123 [127 for a pack] (answer to 101) | 124 (nothing left)
//   server 100 count, count x {kind, size, name, 16-byte digest}, more (the file list, in parts)
//          101 (answered by 123) | 102 piece of the front file | 103 [size] end of the front file
//          104 [size] the server lacks it | 105/106 text (the failure text) | 107 reset
//
// Contract:
//  - Files are transferred strictly one after another; "game.exe" first when it differs; the
//    skin archive "ucfile.kap" ends the requests when it is reached.
//  - Every name from the server is checked (server_path.h) before an object is made for it.
//  - Runs on the update thread only; the connector is set before each run.
#pragma once
#include <cstdint>
#include <list>
#include <memory>
#include <string>

#include "ka_mem_packet.h"
#include "synchro_file.h"

class CNetPack;
class CNetUpdateConnector;
class CSynchroClientFile;

class CUpdateClient {
 public:
  CUpdateClient();
  ~CUpdateClient();
  CUpdateClient(const CUpdateClient&) = delete;
  CUpdateClient& operator=(const CUpdateClient&) = delete;

  // The connector whose client sends and whose text takes the server's texts (not owned).
  void SetConnector(CNetUpdateConnector* connector) { m_connector = connector; }
  // Deletes every synchronisation object and empties both lists; list complete and skin updated
  // are cleared (reset and done stay).
  void ClearSynchroList();
  // Starts an update run: sends 120, 125 and 121.
  void RequestFileList();
  // Handles one server message; false for an unknown command.
  bool OnServerPacket(ka_base::KaMemPacket& packet);
  // Reads one part of the file list; true when it was the last part.
  bool ReadFileList(CNetPack& reader);
  // Examines the first record of the remote list; true when the list was empty (the update list
  // is then complete and the progress display started).
  bool BuildUpdateList();
  // Requests the front file of the update list, or ends the run with 124.
  void StartNextFile();

  bool IsReset() const { return m_reset; }
  bool IsDone() const { return m_done; }
  bool IsListComplete() const { return m_listComplete; }
  void SetListComplete(bool complete) { m_listComplete = complete; }
  bool IsSkinUpdated() const { return m_skinUpdated; }
  // How many files are still to download (the front one in transfer).
  size_t UpdateCount() const { return m_updateList.size(); }

 private:
  // Sends one message through the connector's client.
  void Send(CNetPack& message);
  // The end of the front file (103, 104).
  void EndFrontFile(CNetPack& reader);

  std::list<FileRecord> m_remoteList;
  std::list<std::unique_ptr<CSynchroClientFile>> m_updateList;
  CNetUpdateConnector* m_connector = nullptr;
  bool m_reset = false;
  bool m_done = false;
  bool m_listComplete = false;
  bool m_skinUpdated = false;
};
