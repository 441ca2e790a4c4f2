// The update thread's two links to the network library: CNetListConnector asks a list server for
// the update servers and the version digest; CNetUpdateConnector carries the update-server
// messages. Both are the notify objects of their network client, so the client calls them back
// on the update thread while it ticks the base library.
//
// List-server protocol (each message one data packet, little-endian):
//   request   11, 1
//   reply     11, N, N x {string ip, u16 port, byte Eval}, and when N > 0: string digest,
//             byte M, M x string file name
//             2, flag, [flag 1: string URL]        (the player is sent to a web page)
//             13, flag                             (flag 1: the servers are in maintenance)
//
// Contract:
//  - A connector lives on the update thread's stack for one phase of an update; each attempt
//    calls Create and Connect again. The device owns the client: a connector only closes it and
//    drops its pointer.
//  - Texts (a connect result, a URL, a maintenance or failure text) hold at most 199 characters.
#pragma once
#include <cstdint>

#include "ka_mem_packet.h"
#include "ka_net_client.h"

class CUpdateThread;
namespace ka_net {
class KA_NetDevice;
}

// What both connectors share: making the client, connecting it and its result.
class CNetConnector : public ka_net::KA_NetClientNotify {
 public:
  static constexpr int kTextSize = 200;

  CNetConnector() = default;
  // Closes the client if there still is one.
  ~CNetConnector() override;
  CNetConnector(const CNetConnector&) = delete;
  CNetConnector& operator=(const CNetConnector&) = delete;

  // Makes a new TCP client bound to any local address with this connector as its notify object,
  // accepting compressed frames; false without the engine "net" or when the client cannot be made.
  bool Create(CUpdateThread* receiver);
  // Connects to ip:port and waits (at most 30 seconds) for the result; true when connected.
  bool Connect(const char* ip, int32_t port);
  // Closes the client with no delay and drops it.
  void CloseClient();

  void OnConnect(ka_net::KA_NetClient* client, int32_t result) override;

  bool IsDone() const { return m_done; }
  bool IsConnected() const { return m_connected; }
  ka_net::KA_NetClient* GetClient() const { return mpClient; }
  const char* GetText() const { return m_text; }
  // Sets the text (cut to 199 characters).
  void SetText(const char* text);

 protected:
  // Whether the result's text replaces the connector's text also on success.
  virtual bool WritesSuccessText() const = 0;

  bool m_done = false;
  bool m_connected = false;
  char m_text[kTextSize] = {};
  CUpdateThread* m_pReceiver = nullptr;
  ka_net::KA_NetDevice* m_device = nullptr;
  ka_net::KA_NetClient* mpClient = nullptr;
};

class CNetListConnector : public CNetConnector {
 public:
  CNetListConnector();

  // Sends the list request and waits (at most 30 seconds); true when a reply was accepted.
  bool RequestServerList();
  // The type byte of the last reply (11 list, 2 web page, 13 maintenance), 0 before one.
  int32_t GetReplyType() const { return m_replyType; }

  void OnReceive(ka_net::KA_NetClient* client, ka_base::KaMemPacket* packet) override;
  void OnClose(ka_net::KA_NetClient* client, int32_t reason) override;

 protected:
  bool WritesSuccessText() const override { return true; }

 private:
  // Reads the reply after its type byte; true when it is accepted.
  bool AcceptReply(ka_base::KaMemPacket& packet);

  bool m_listAccepted = false;
  int32_t m_replyType = 0;
  ka_base::KaMemPacket m_request;
};

class CNetUpdateConnector : public CNetConnector {
 public:
  // Runs the update exchange until it is finished, the update thread's work is done, or the update
  // is aborted. The text is then the failure text ("msg_update_fail" unless the server sent one).
  void RunUpdate();
  bool IsFinished() const { return m_finished; }

  void OnReceive(ka_net::KA_NetClient* client, ka_base::KaMemPacket* packet) override;
  void OnClose(ka_net::KA_NetClient* client, int32_t reason) override;

 protected:
  bool WritesSuccessText() const override { return false; }

 private:
  bool m_finished = false;
};
