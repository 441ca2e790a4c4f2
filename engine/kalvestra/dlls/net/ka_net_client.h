// KA_NetClient: one session of the engine's framed TCP protocol as its owner sees it. The owner
// makes it through the network device (KA_NetDevice::CreateClient), binds and connects it, waits
// for OnConnect, then sends KaMemPacket messages and hears of received ones, of protocol errors
// and of the end of the session through its own KA_NetClientNotify.
//
// Contract:
//  - The device owns every session: the owner never deletes one. It asks for the end with Close
//    and must not touch the session afterwards, since the device may delete it on any later tick.
//    After its own Close an owner hears nothing more from the session.
//  - Everything runs on the one thread that ticks the device; notifications are called from
//    inside the device's tick, and an owner may call SendPacket and Close from inside them.
//  - A packet handed to OnReceive is the device's shared received packet, valid only during the
//    call. A packet given to SendPacket is copied at once; the owner may reuse it.
//  - A session stays silent without a notify object (server sessions have none).
//  - Failures are answered as false and never thrown.
#pragma once
#include <cstdint>

#include "ka_mem_packet.h"
#include "ka_net_address.h"
#include "ka_net_stats.h"

namespace ka_net {

class KA_NetClient;
class KA_NetDevice;

// The session states GetState answers.
enum KA_NetClientState : int32_t {
  kNetStateIdle = 0,
  kNetStateConnecting = 1,
  kNetStateWaitSeed = 2,
  kNetStateConnected = 3,
  kNetStateEnded = 4,
  kNetStateReconnect = 5,
};

// The results OnConnect reports.
enum KA_NetConnectResult : int32_t {
  kNetConnectOk = 0,          // the seed arrived with the expected protocol version
  kNetConnectFailed = 1,      // the connection attempt failed
  kNetConnectBadVersion = 2,  // the server speaks another protocol version
  kNetConnectTimeout = 3,     // no connection, or no seed, within the time limit
};

// The reasons OnClose reports; a failed send reports the socket's WinSock error number instead.
enum KA_NetCloseReason : int32_t {
  kNetCloseIdle = 3,      // nothing received for longer than the idle limit
  kNetClosePeer = 4,      // the peer closed the connection, or a receive failed
  kNetCloseSequence = 6,  // a frame carried the wrong sequence number
  kNetCloseDataSize = 7,  // a frame's body was shorter than its bit bytes
  kNetCloseBadFrame = 8,  // a frame header was invalid, or a scrambled frame came without a key
};

// The owner's side of a session. Every operation is called on the device's thread.
class KA_NetClientNotify {
 public:
  virtual ~KA_NetClientNotify() = default;
  // The connection attempt ended with a KA_NetConnectResult; after any result but kNetConnectOk
  // the session has closed itself.
  virtual void OnConnect(KA_NetClient* client, int32_t result) = 0;
  // One data packet, in reading mode, valid only during the call.
  virtual void OnReceive(KA_NetClient* client, ka_base::KaMemPacket* packet) = 0;
  // The session ended (a KA_NetCloseReason or a WinSock error number) and has closed itself.
  virtual void OnClose(KA_NetClient* client, int32_t reason) = 0;
  // A received frame broke the protocol; OnClose follows on the next tick.
  virtual void OnError(KA_NetClient* /*client*/) {}
};

// The custom control callback of the "cmc" option: code 1 for a received control message 5615
// (packet positioned after its id; false closes the session), code 2 once per tick while
// connected (packet null, answer ignored), code 3 when the session is destroyed and *context is
// not null (packet null). The callback may keep what it likes in *context.
using KA_NetControlCallback = bool (*)(int32_t code, KA_NetClient* client, void** context,
                                       ka_base::KaMemPacket* packet);

class KA_NetClient {
 public:
  virtual ~KA_NetClient() = default;

  // Two words kept for the owner.
  virtual void SetUserData(uint32_t a, uint32_t b) = 0;
  virtual void GetUserData(uint32_t* a, uint32_t* b) = 0;
  // "cmc": value is a KA_NetControlCallback (0 removes it), true. "ssp": value points to a
  // KaMemPacket sent at once as a control frame; answers whether it was queued. Any other name:
  // false. Names are compared exactly; value is wide enough for a pointer.
  virtual bool SetOption(const char* name, uintptr_t value) = 0;
  // Always 0.
  virtual uintptr_t GetOption(const char* name) = 0;
  // Makes the session's TCP socket and binds it to localIp:localPort (null ip: every interface;
  // "localhost": 127.0.0.1), keeping them and notify for Reconnect. False when no socket could be
  // made or the bind failed.
  virtual bool Bind(const char* localIp, int32_t localPort, KA_NetClientNotify* notify) = 0;
  // Starts a non-blocking connect to host:port (dotted text or a name; null: the host kept from
  // the last call) on the socket Bind made; false when it fails at once. The outcome arrives
  // later through OnConnect.
  virtual bool Connect(const char* host, int32_t port) = 0;
  // Drops the current connection at once (socket closed, counters, key and buffers reset) and
  // binds and connects again with the kept addresses once delayMs have passed.
  virtual void Reconnect(uint32_t delayMs) = 0;
  // Asks for the end of the session delayMs from now; from then on the session is not processed
  // and is deleted by the device once that time has passed.
  virtual void Close(uint32_t delayMs) = 0;
  // Queues packet as one data frame and starts sending it. False when the session is not
  // connected or the send ring is full at its maximum; nothing is queued then.
  virtual bool SendPacket(ka_base::KaMemPacket* packet) = 0;
  // Stores the type (not interpreted); with a name, the log tag becomes "%s(%s)" of the current
  // tag and the name, cut to 127 characters (the socket's name likewise).
  virtual void SetName(uint8_t type, const char* name) = 0;
  // Whether data frames are sent compressed (when that shrinks them) and compressed frames accepted.
  virtual void SetCompress(bool sendCompressed, bool acceptCompressed) = 0;
  // Fills stats with the session's figures.
  virtual void GetStats(KA_NetStats* stats) = 0;
  // A positive ringKiB sets the largest send ring to that many KiB; a socketKiB of at least 1 sets
  // the socket's send buffer to that many KiB. Other values change nothing.
  virtual void SetBufferSize(int32_t ringKiB, int32_t socketKiB) = 0;
  // The connected peer's address; false without one.
  virtual bool GetPeerAddress(KA_NetAddress& address) = 0;
  // One step of the session's state machine; the device calls it on every tick until a close is
  // asked.
  virtual void Process() = 0;
  // A KA_NetClientState.
  virtual int32_t GetState() = 0;
  // Whether a close has been asked.
  virtual bool IsClosePending() = 0;
  // Whether a close has been asked and its time has passed.
  virtual bool IsCloseDue() = 0;
};

// The operations the device needs of a session beyond the owner's interface.
class KA_NetClientStd : public KA_NetClient {
 public:
  // Releases the receive buffer and the send ring; the device calls it just before deleting.
  virtual void FreeBuffers() = 0;
  // The device that owns the session; null until SetDevice.
  virtual KA_NetDevice* GetDevice() = 0;
  virtual void SetDevice(KA_NetDevice* device) = 0;
};

}  // namespace ka_net
