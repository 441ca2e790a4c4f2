// KA_NetServer: the server side of the engine's framed protocol. It listens on a TCP port, seeds
// every accepted session (so the session scrambles with a key both ends derive from the seed),
// drives its sessions itself and reports them to its owner's KA_NetServerNotify.
//
// Contract:
//  - Servers are made by the network device (CreateServer), which ticks them and deletes them on
//    the first tick after their close time; the owner asks with Close and never deletes one.
//  - The server owns its sessions: they are never on the device's client list, have no notify
//    object of their own, and end on the server's tick (or with the server).
//  - A session handed to a notification is valid during the call; after OnClose it is deleted.
//  - Whatever a client sends is outside input: a session that breaks the protocol is reported
//    with OnError and ended, never trusted. A server without a notify object stays silent.
//  - Everything runs on the thread that ticks the device.
#pragma once
#include <cstdint>

#include "ka_mem_packet.h"

namespace ka_net {

class KA_NetClient;
class KA_NetDevice;
class KA_NetServer;

// The owner's side of a server.
class KA_NetServerNotify {
 public:
  virtual ~KA_NetServerNotify() = default;
  // A connection was accepted and seeded.
  virtual void OnAccept(KA_NetServer* server, KA_NetClient* session) = 0;
  // The session ended and is deleted after the call; reason is always 0.
  virtual void OnClose(KA_NetServer* server, KA_NetClient* session, int32_t reason) = 0;
  // One data packet from the session, valid only during the call.
  virtual void OnReceive(KA_NetServer* server, KA_NetClient* session, ka_base::KaMemPacket* packet) = 0;
  // The session broke the protocol; OnClose follows on the next tick.
  virtual void OnError(KA_NetServer* server, KA_NetClient* session) = 0;
};

class KA_NetServer {
 public:
  virtual ~KA_NetServer() = default;

  // Two words kept for the owner.
  virtual void SetUserData(uint32_t a, uint32_t b) = 0;
  virtual void GetUserData(uint32_t* a, uint32_t* b) = 0;
  // No option is offered: false and 0.
  virtual bool SetOption(const char* name, uintptr_t value) = 0;
  virtual uintptr_t GetOption(const char* name) = 0;
  // Opens the listening socket on ip:port (null: every interface; "localhost": 127.0.0.1; port 0:
  // an ephemeral one) and keeps notify. False when the socket cannot be made, bound or listened on.
  virtual bool Listen(const char* ip, int32_t port, KA_NetServerNotify* notify) = 0;
  // Asks for the end of the server delayMs from now.
  virtual void Close(uint32_t delayMs) = 0;
  // Kept only: accepted sessions are always seeded, so they always scramble.
  virtual void SetEncrypt(bool on, uint32_t word) = 0;
  // What every session accepted from now on sends compressed and accepts compressed (both on).
  virtual void SetCompress(bool sendCompressed, bool acceptCompressed) = 0;
  // Accepts waiting connections (at most 20 a call) and drives the sessions; the device calls it
  // on every tick until a close is asked.
  virtual void Process() = 0;
  // Closes the listener and deletes every session.
  virtual void CloseAll() = 0;
  // Whether a close has been asked and its time has passed; whether one has been asked.
  virtual bool IsCloseDue() = 0;
  virtual bool IsClosePending() = 0;
  // The device that owns the server; null until SetDevice.
  virtual KA_NetDevice* GetDevice() = 0;
  virtual void SetDevice(KA_NetDevice* device) = 0;
};

// The owner words, the encrypt flag and the compression flags every server keeps.
class KA_NetServerStd : public KA_NetServer {
 public:
  void SetUserData(uint32_t a, uint32_t b) override;
  void GetUserData(uint32_t* a, uint32_t* b) override;
  void SetEncrypt(bool on, uint32_t word) override;
  void SetCompress(bool sendCompressed, bool acceptCompressed) override;

 protected:
  uint32_t m_userData[2] = {0, 0};
  bool m_encrypt = false;
  bool m_sendCompressed = true;
  bool m_acceptCompressed = true;
};

}  // namespace ka_net
