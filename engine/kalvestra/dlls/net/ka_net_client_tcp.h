// KA_NetClientTcp: one TCP session of the engine's framed protocol, the only implementation of
// KA_NetClient. A client session connects, waits for the server's seed and then exchanges data
// frames; a server session is handed an accepted socket and sends the seed itself.
//
// A session's life: idle (0) -> connecting (1) -> waiting for the seed (2) -> connected (3) ->
// ended (4), which the next Process reports with OnClose and a close; reconnect pending (5) waits
// for its time and connects again. Accepted sessions start in state 3.
//
// Contract (beyond KA_NetClient's):
//  - Time limits: 30 s to connect, 30 s for the seed, a ping after 30 s without one, and the end
//    of the session after 180 s without any received byte. Every time is read from the engine's
//    millisecond counter and compared on the wrapping counter.
//  - Frames are built, compressed and scrambled in the device's shared send frame and copied once
//    into the session's send ring, which starts at 64262 bytes and grows up to its maximum (96256
//    bytes unless SetBufferSize says otherwise). Received bytes collect in one buffer of the
//    longest frame and are parsed in place.
//  - Everything the peer sends is outside input: a frame is taken only after its header was
//    checked and all its bytes arrived; a frame that breaks the protocol ends the session (after
//    OnError), one that cannot be decompressed or unpacked is dropped.
//  - The operations after the KA_NetClientStd ones are the library's own: the device and the
//    server drive sessions through them.
#pragma once
#include <cstdint>

#include "ka_net_client.h"
#include "ka_net_client_clock.h"
#include "ka_net_packet.h"
#include "ka_net_socket.h"

namespace ka_net {

class KA_NetClientTcp : public KA_NetClientStd {
 public:
  // The protocol's time limits in milliseconds.
  static constexpr uint32_t kConnectLimitMs = 30000;
  static constexpr uint32_t kSeedLimitMs = 30000;
  static constexpr uint32_t kPingIntervalMs = 30000;
  static constexpr uint32_t kIdleLimitMs = 180000;
  // The window of the current rates.
  static constexpr uint32_t kRateWindowMs = 1000;
  // The receive buffer and the first send ring: the longest frame.
  static constexpr int32_t kBufferSize = KA_NetPacket::kMaxFrame;
  // The default largest send ring: 94 KiB.
  static constexpr int32_t kDefaultMaxRing = 96256;
  // Socket reads a connected session makes in one Process at most. A peer that sends faster than
  // the session delivers would otherwise keep the device's tick from ever returning.
  static constexpr int32_t kReadsPerProcess = 16;

  // Control message ids.
  static constexpr uint16_t kMsgSeed = 11;
  static constexpr uint16_t kMsgPing = 12;
  static constexpr uint16_t kMsgPong = 13;
  static constexpr uint16_t kMsgPeerProof = 5614;
  static constexpr uint16_t kMsgCustom = 5615;

  // An idle session with fresh buffers, named "KaNet", compressing both ways.
  KA_NetClientTcp();
  // Tells the custom control callback (code 3) when it left a context, frees the buffers and
  // closes the socket.
  ~KA_NetClientTcp() override;
  KA_NetClientTcp(const KA_NetClientTcp&) = delete;
  KA_NetClientTcp& operator=(const KA_NetClientTcp&) = delete;

  void SetUserData(uint32_t a, uint32_t b) override;
  void GetUserData(uint32_t* a, uint32_t* b) override;
  bool SetOption(const char* name, uintptr_t value) override;
  uintptr_t GetOption(const char* name) override;
  bool Bind(const char* localIp, int32_t localPort, KA_NetClientNotify* notify) override;
  bool Connect(const char* host, int32_t port) override;
  void Reconnect(uint32_t delayMs) override;
  void Close(uint32_t delayMs) override;
  bool SendPacket(ka_base::KaMemPacket* packet) override;
  void SetName(uint8_t type, const char* name) override;
  void SetCompress(bool sendCompressed, bool acceptCompressed) override;
  void GetStats(KA_NetStats* stats) override;
  void SetBufferSize(int32_t ringKiB, int32_t socketKiB) override;
  bool GetPeerAddress(KA_NetAddress& address) override;
  void Process() override;
  int32_t GetState() override { return m_state; }
  bool IsClosePending() override { return m_close.IsPending(); }
  bool IsCloseDue() override { return m_close.IsDue(); }
  void FreeBuffers() override;
  KA_NetDevice* GetDevice() override { return m_device; }
  void SetDevice(KA_NetDevice* device) override { m_device = device; }

  // Back to idle: socket closed, fresh buffers, no key, counters, figures and positions 0. Keeps
  // the flags, the largest ring, the names, the notify object, the close reason and the proof
  // progress.
  void ResetSession();
  // Takes an accepted connection: non-blocking socket, state 3, its time stamps now.
  void AttachSocket(platform::SocketHandle handle);
  // Sends the seed message (protocol version and seed) at once, then derives the session's key
  // from the seed. False when the message could not be queued.
  bool SendSeed(uint32_t seed);
  // Sends a ping carrying time at once; false when it could not be queued.
  bool SendPing(uint32_t time);
  // The session's periodic work in states 2 and 3: ping, idle limit, the custom callback, flush
  // and one read from the socket. The server runs it for its sessions in place of Process.
  void Tick();
  // The next data packet from what was received, loaded into packet; control frames met on the
  // way are handled. False when no complete data frame waits, a frame was dropped, or the
  // session ended.
  bool RecvPacket(ka_base::KaMemPacket& packet);

  // Whether a received frame broke the protocol (the session is then ended).
  bool HasProtocolError() const { return m_errorFlag; }
  // The reason OnClose reports.
  int32_t GetCloseReason() const { return m_closeReason; }
  // The log tag, "KaNet" unless SetName added to it.
  const char* GetName() const { return m_name; }
  // The current capacity of the send ring and the bytes queued in it.
  int32_t GetRingCapacity() const { return m_ringCapacity; }
  int32_t GetQueuedBytes() const { return m_ringQueued; }

 private:
  bool SendFrame(const ka_base::KaMemPacket& packet, bool flush, bool control);
  bool QueueSend(const uint8_t* bytes, int32_t n);
  bool GrowSendRing(int32_t need);
  void FlushSend();
  // Sends n bytes from the ring at offset and accounts for them; the count sent, or -1 after
  // ending the session.
  int32_t SendPiece(int32_t offset, int32_t n);
  bool ReceiveIntoBuffer();
  bool ReadPacket();
  // Takes one frame from the receive buffer in the seed-waiting state; a seed completes the
  // handshake, anything else is dropped.
  void ReadSeed();
  void HandleControl(ka_base::KaMemPacket& packet);
  void HandlePeerProof(uint32_t value);
  // Ends the session: the reason for OnClose, state 4.
  void End(int32_t reason);
  // Ends the session for a frame that broke the protocol: OnError, error flag, End(reason).
  void EndForProtocol(int32_t reason);
  // Answers the peer's address text for log lines ("0.0.0.0" without a peer).
  const char* PeerText();
  // Sets the key from the seed: no key (and no scrambling) for seed 0.
  void TakeSeed(uint32_t seed);
  // The two notifications every path guards against a missing notify object.
  void NotifyConnect(int32_t result);
  void NotifyError();
  void AllocateBuffers();
  // Loads the frame in the device's receive frame into packet; a control frame is handled.
  // Answers whether it was a data frame that could be loaded.
  bool TakeFrame(ka_base::KaMemPacket& packet);
  void UpdateRates(uint32_t now);

  uint32_t m_userData[2] = {0, 0};
  bool m_sendCompressed = true;
  bool m_acceptCompressed = true;
  KA_NetDevice* m_device = nullptr;
  uint8_t m_type = 1;
  char m_remoteHost[256] = "";
  char m_localIp[64] = "";
  bool m_hasLocalIp = false;
  int32_t m_remotePort = 0;
  int32_t m_localPort = 0;
  KA_NetCloseTime m_close;
  uint32_t m_reconnectAt = 0;
  KA_NetClientNotify* m_notify = nullptr;
  KA_NetSocket m_socket;
  int32_t m_state = kNetStateIdle;

  uint32_t m_connectedAt = 0;
  uint32_t m_lastReceive = 0;
  uint32_t m_lastPing = 0;
  uint32_t m_connectStart = 0;
  uint32_t m_seedWaitStart = 0;

  uint8_t* m_recvBuffer = nullptr;
  int32_t m_recvOffset = 0;
  int32_t m_recvUnread = 0;

  uint8_t* m_ring = nullptr;
  int32_t m_ringCapacity = 0;
  int32_t m_ringQueued = 0;
  int32_t m_ringHead = 0;
  int32_t m_ringTail = 0;
  int32_t m_maxRing = kDefaultMaxRing;
  bool m_ringFailureLogged = false;

  uint8_t m_key[kFrameKeySize] = {};
  int32_t m_keyLength = 0;
  bool m_keyOn = true;

  int32_t m_closeReason = kNetClosePeer;
  uint16_t m_sendSequence = 0;
  uint16_t m_recvSequence = 0;

  // Figures (KA_NetStats) and the rate window.
  int32_t m_roundTrip = 0;
  uint32_t m_framesSent = 0;
  uint32_t m_framesReceived = 0;
  uint32_t m_wireSent = 0;
  uint32_t m_wireReceived = 0;
  uint32_t m_frameBytesQueued = 0;
  uint32_t m_frameBytesAccepted = 0;
  uint32_t m_sendRate = 0;
  uint32_t m_receiveRate = 0;
  uint32_t m_windowStart = 0;
  uint32_t m_windowSent = 0;
  uint32_t m_windowReceived = 0;

  char m_name[KA_NetSocket::kNameSize] = "KaNet";
  char m_peerText[KA_NetAddress::kIpSize] = "0.0.0.0";
  int32_t m_proofCounter = 3;
  bool m_errorFlag = false;
  KA_NetControlCallback m_callback = nullptr;
  void* m_callbackContext = nullptr;
};

}  // namespace ka_net
