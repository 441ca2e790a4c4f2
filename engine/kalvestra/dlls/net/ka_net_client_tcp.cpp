/*
 * Runs one framed TCP session as a state machine that the device steps through Process. Received
 * bytes gather in a linear buffer; ReadPacket cuts a frame off it and checks it, and TakeFrame
 * passes control messages to HandleControl and leaves data packets for the owner. Outgoing packets
 * become frames in SendFrame, wait in a growing ring and leave through FlushSend as far as the
 * socket takes them. Both paths work in frames and packets shared through the device, so a session
 * without one neither sends nor parses. A broken connection or bad frame sets the ended state,
 * which Process reports through OnClose.
 */
#include "ka_net_client_tcp.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "ka_log.h"
#include "ka_memory.h"
#include "ka_net_device.h"
#include "ka_settings.h"

namespace ka_net {

using ka_base::KaLog;
using ka_base::KaMemPacket;

namespace {

KaLog* Log() { return ka_base::GetEngineLog(); }

// Copies text into a fixed field, cut to its room.
void CopyText(char* field, size_t room, const char* text) { std::snprintf(field, room, "%s", text); }

// Control messages carry little-endian fields after their id.
bool ReadU16(KaMemPacket& packet, uint16_t& value) {
  uint8_t b[2];
  if (!packet.ReadBytes(b, 2)) return false;
  // Low byte first: EF 15 reads as 0x15EF, which is 5615.
  value = static_cast<uint16_t>(b[0] | (b[1] << 8));
  return true;
}

bool ReadU32(KaMemPacket& packet, uint32_t& value) {
  uint8_t b[4];
  if (!packet.ReadBytes(b, 4)) return false;
  // The casts come before the shifts because a uint8_t would be promoted to a signed int, and a
  // top byte of 0x80 or more shifted by 24 would not fit it.
  value = static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
          (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24);
  return true;
}

void WriteU16(KaMemPacket& packet, uint16_t value) {
  const uint8_t b[2] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
  packet.WriteBytes(b, 2);
}

void WriteU32(KaMemPacket& packet, uint32_t value) {
  const uint8_t b[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                        static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
  packet.WriteBytes(b, 4);
}

// A part of a whole as a ratio; 0 for an empty whole. Taken signed, so more bytes on the wire
// than in the frames (a frame still arriving) reads as a small negative saving, not a huge one.
float Saving(uint32_t whole, uint32_t wire) {
  if (whole == 0) return 0;
  // For 1000 frame bytes, 600 on the wire give 0.4 and 1200 give -0.2.
  return static_cast<float>(static_cast<double>(static_cast<int64_t>(whole) - wire) / whole);
}

}  // namespace

KA_NetClientTcp::KA_NetClientTcp() { ResetSession(); }

KA_NetClientTcp::~KA_NetClientTcp() {
  // Runs before the buffers go, and only if the callback left something in its context, which is
  // its chance to release it.
  if (m_callback && m_callbackContext) m_callback(3, this, &m_callbackContext, nullptr);
  FreeBuffers();
}

void KA_NetClientTcp::SetUserData(uint32_t a, uint32_t b) {
  m_userData[0] = a;
  m_userData[1] = b;
}

void KA_NetClientTcp::GetUserData(uint32_t* a, uint32_t* b) {
  if (a) *a = m_userData[0];
  if (b) *b = m_userData[1];
}

bool KA_NetClientTcp::SetOption(const char* name, uintptr_t value) {
  if (!name) return false;
  if (std::strcmp(name, "cmc") == 0) {
    m_callback = reinterpret_cast<KA_NetControlCallback>(value);
    return true;
  }
  if (std::strcmp(name, "ssp") == 0) {
    // The value is used as a pointer at once and not kept. The packet goes out as a control frame,
    // so it is neither compressed nor scrambled.
    const KaMemPacket* packet = reinterpret_cast<const KaMemPacket*>(value);
    return packet && SendFrame(*packet, true, true);
  }
  return false;
}

uintptr_t KA_NetClientTcp::GetOption(const char*) { return 0; }

bool KA_NetClientTcp::Bind(const char* localIp, int32_t localPort, KA_NetClientNotify* notify) {
  // Compares pointers, not texts: Process passes m_localIp itself when it reconnects, and copying
  // a field onto itself with snprintf is undefined.
  if (localIp && localIp != m_localIp) {
    CopyText(m_localIp, sizeof m_localIp, localIp);
    m_hasLocalIp = true;
  }
  m_localPort = localPort;
  m_notify = notify;
  if (!m_socket.Create(KA_NetSocket::kTypeTcp)) return false;
  // Has to come before the bind, which is the step it influences.
  m_socket.SetReuseAddress(true);
  return m_socket.Bind(localIp, localPort);
}

bool KA_NetClientTcp::Connect(const char* host, int32_t port) {
  if (host && host != m_remoteHost) CopyText(m_remoteHost, sizeof m_remoteHost, host);
  m_remotePort = port;
  // True only means that the attempt has begun. On failure the state is left as it was, so a
  // session waiting to reconnect tries again on a later tick.
  if (m_remoteHost[0] == '\0' || !m_socket.Connect(m_remoteHost, port, 0)) return false;
  m_state = kNetStateConnecting;
  m_connectStart = kaNetNow();
  return true;
}

void KA_NetClientTcp::Reconnect(uint32_t delayMs) {
  // The peer starts a fresh connection from nothing (counters at 0, a new seed), so this side
  // must too; the old socket is closed rather than left open behind the new one.
  ResetSession();
  // Set after ResetSession, which leaves the state idle.
  m_state = kNetStateReconnect;
  m_reconnectAt = kaNetNow() + delayMs;
}

void KA_NetClientTcp::Close(uint32_t delayMs) { m_close.Set(delayMs); }

bool KA_NetClientTcp::SendPacket(KaMemPacket* packet) { return packet && SendFrame(*packet, true, false); }

void KA_NetClientTcp::SetName(uint8_t type, const char* name) {
  m_type = type;
  m_socket.SetName(type, name);
  if (!name) return;
  // Joined in a separate string because m_name is both source and target. Names pile up: "a" named
  // "b" becomes "a(b)", then "a(b)(c)".
  const std::string joined = std::string(m_name) + "(" + name + ")";
  CopyText(m_name, sizeof m_name, joined.c_str());
}

void KA_NetClientTcp::SetCompress(bool sendCompressed, bool acceptCompressed) {
  m_sendCompressed = sendCompressed;
  m_acceptCompressed = acceptCompressed;
}

void KA_NetClientTcp::GetStats(KA_NetStats* stats) {
  if (!stats) return;
  // Whole seconds, at least 1, so the divisions below hold in the first second too. After 3500 ms,
  // 7000 bytes give 7000 / 3 = 2333 a second.
  const uint32_t seconds = std::max<uint32_t>((kaNetNow() - m_connectedAt) / 1000, 1);
  stats->roundTripMs = m_roundTrip;
  stats->framesSent = m_framesSent;
  stats->framesReceived = m_framesReceived;
  stats->wireBytesSent = m_wireSent;
  stats->wireBytesReceived = m_wireReceived;
  stats->averageSendRate = m_wireSent / seconds;
  stats->averageReceiveRate = m_wireReceived / seconds;
  stats->sendRate = m_sendRate;
  stats->receiveRate = m_receiveRate;
  stats->sendSaving = Saving(m_frameBytesQueued, m_wireSent);
  stats->receiveSaving = Saving(m_frameBytesAccepted, m_wireReceived);
}

void KA_NetClientTcp::SetBufferSize(int32_t ringKiB, int32_t socketKiB) {
  // The largest KiB count whose byte count still fits an int32_t: 2097151 * 1024 = 2147482624.
  constexpr int32_t kMaxKiB = INT32_MAX / 1024;
  if (ringKiB > 0) m_maxRing = std::min(ringKiB, kMaxKiB) * 1024;
  if (socketKiB >= 1) m_socket.SetSendBufferSize(std::min(socketKiB, kMaxKiB) * 1024);
}

bool KA_NetClientTcp::GetPeerAddress(KA_NetAddress& address) { return m_socket.GetPeerAddress(address); }

void KA_NetClientTcp::Process() {
  // Tick may end the session, so the state is looked at afterwards; a failed send or an idle limit
  // is then reported in this same call.
  Tick();
  const uint32_t now = kaNetNow();
  switch (m_state) {
    case kNetStateConnecting:
      if (m_socket.HasException()) {
        if (kaNetLogFlag()) KaLog::Info(Log(), "%s: connecting failed\n", m_name);
        // The close is asked before the owner is told, so IsClosePending already answers true
        // inside OnConnect. The other failure branches keep this order.
        Close(0);
        NotifyConnect(kNetConnectFailed);
      } else if (now - m_connectStart > kConnectLimitMs) {
        KaLog::Info(Log(), "%s: connecting timeout\n", m_name);
        Close(0);
        NotifyConnect(kNetConnectTimeout);
      } else if (m_socket.IsWritable()) {
        m_state = kNetStateWaitSeed;
        // All the timers start together. Once connected, Tick measures pings and silence from
        // these values, and stale ones would trigger a ping or an idle close at once.
        m_connectedAt = m_windowStart = m_lastPing = m_lastReceive = m_seedWaitStart = now;
      }
      break;
    case kNetStateWaitSeed:
      // Unsigned subtraction stays right across the counter's wrap: from 0xFFFFFF00 to 0x100 is
      // 512 ms.
      if (now - m_seedWaitStart > kSeedLimitMs) {
        KaLog::Info(Log(), "%s: waiting seed timeout\n", m_name);
        Close(0);
        NotifyConnect(kNetConnectTimeout);
      } else {
        ReadSeed();
      }
      break;
    case kNetStateConnected: {
      KaMemPacket* received = m_device ? m_device->GetReceivedPacket() : nullptr;
      if (!received) break;
      // What the buffer holds is delivered even after the owner closed the session from inside
      // OnReceive; only reading more from the socket stops then.
      for (int32_t reads = 0;;) {
        while (RecvPacket(*received)) {
          if (m_notify) m_notify->OnReceive(this, received);
        }
        // Reached when the buffer yields no more packets. Tick has already read once; up to
        // kReadsPerProcess further reads follow, so that one busy peer cannot hold the device's
        // thread. The state comes first because a callback or a bad frame may have changed it.
        if (m_state != kNetStateConnected || m_close.IsPending() || ++reads > kReadsPerProcess ||
            !ReceiveIntoBuffer()) {
          break;
        }
      }
      UpdateRates(now);
      break;
    }
    case kNetStateEnded:
      // The state stays ended, so it is the pending close, after which the device stops calling
      // Process, that keeps OnClose from being repeated.
      Close(0);
      if (m_notify) m_notify->OnClose(this, m_closeReason);
      break;
    case kNetStateReconnect:
      // The time must lie strictly in the past, so even a delay of 0 waits for the counter to
      // move. If the bind or connect fails, the state remains and the next tick tries again with a
      // new socket.
      if (kaNetIsPast(m_reconnectAt, now) &&
          Bind(m_hasLocalIp ? m_localIp : nullptr, m_localPort, m_notify)) {
        Connect(nullptr, m_remotePort);
      }
      break;
    default:
      break;
  }
}

// Pointers and counts are cleared together: with a null buffer ReceiveIntoBuffer and ReadPacket do
// nothing, and with nothing queued FlushSend returns at once.
void KA_NetClientTcp::FreeBuffers() {
  ka_base::kaMemFree(m_recvBuffer, __FILE__, __LINE__);
  ka_base::kaMemFree(m_ring, __FILE__, __LINE__);
  m_recvBuffer = nullptr;
  m_ring = nullptr;
  m_recvOffset = m_recvUnread = 0;
  m_ringCapacity = m_ringQueued = m_ringHead = m_ringTail = 0;
}

void KA_NetClientTcp::AllocateBuffers() {
  m_recvBuffer = static_cast<uint8_t*>(ka_base::kaMemAlloc(kBufferSize, __FILE__, __LINE__));
  m_ring = static_cast<uint8_t*>(ka_base::kaMemAlloc(kBufferSize, __FILE__, __LINE__));
  // Without a ring the capacity must be 0, which sends QueueSend to GrowSendRing before it touches
  // the memory or divides by the capacity.
  m_ringCapacity = m_ring ? kBufferSize : 0;
}

// Brings back the starting point of a connection. The owner's settings survive: notify object,
// control callback, user data, kept addresses, name, compression choices and ring limit. A close
// already asked for stays pending as well.
void KA_NetClientTcp::ResetSession() {
  FreeBuffers();
  AllocateBuffers();
  m_socket.Close();
  m_keyLength = 0;
  m_sendSequence = m_recvSequence = 0;
  m_roundTrip = 0;
  m_framesSent = m_framesReceived = 0;
  m_wireSent = m_wireReceived = 0;
  m_frameBytesQueued = m_frameBytesAccepted = 0;
  m_sendRate = m_receiveRate = 0;
  m_windowStart = m_windowSent = m_windowReceived = 0;
  m_errorFlag = false;
  m_state = kNetStateIdle;
}

void KA_NetClientTcp::AttachSocket(platform::SocketHandle handle) {
  m_socket.Attach(handle);
  // An attached socket is already connected, so the wait for a seed is skipped. SendSeed relies on
  // this, because SendFrame refuses in any other state.
  m_state = kNetStateConnected;
  m_connectedAt = m_windowStart = m_lastReceive = m_lastPing = kaNetNow();
}

bool KA_NetClientTcp::SendSeed(uint32_t seed) {
  KaMemPacket* control = m_device ? m_device->GetControlPacket() : nullptr;
  bool sent = false;
  if (control) {
    control->BeginWrite();
    // Id, version and seed, 2 + 4 + 4 = 10 bytes, in the order HandleControl reads them.
    WriteU16(*control, kMsgSeed);
    WriteU32(*control, kNetProtocolVersion);
    WriteU32(*control, seed);
    sent = SendFrame(*control, true, true);
  }
  // The seed goes out in the clear; everything after it is scrambled with the key both ends
  // derive from it.
  TakeSeed(seed);
  return sent;
}

bool KA_NetClientTcp::SendPing(uint32_t time) {
  KaMemPacket* control = m_device ? m_device->GetControlPacket() : nullptr;
  if (!control) return false;
  control->BeginWrite();
  WriteU16(*control, kMsgPing);
  WriteU32(*control, time);
  return SendFrame(*control, true, true);
}

void KA_NetClientTcp::Tick() {
  if (m_state != kNetStateWaitSeed && m_state != kNetStateConnected) return;
  if (m_state == kNetStateConnected) {
    const uint32_t now = kaNetNow();
    if (now - m_lastPing > kPingIntervalMs) {
      SendPing(now);
      // Moved on even when the ping could not be queued, so a full ring does not cause a new
      // attempt on each tick.
      m_lastPing = now;
    }
    // Only received bytes move m_lastReceive; sending pings does not keep a silent peer's session
    // open.
    if (now - m_lastReceive > kIdleLimitMs) {
      End(kNetCloseIdle);
      return;
    }
    if (m_callback) m_callback(2, this, &m_callbackContext, nullptr);
    // Sends what earlier flushes had to leave in the ring.
    FlushSend();
    // A failed send ended the session; its reason is the one to report.
    if (m_state != kNetStateConnected) return;
  }
  ReceiveIntoBuffer();
}

bool KA_NetClientTcp::SendFrame(const KaMemPacket& packet, bool flush, bool control) {
  if (m_state != kNetStateConnected) return false;
  KA_NetPacket* frame = m_device ? m_device->GetSendFrame() : nullptr;
  if (!frame || !frame->Build(packet)) return false;
  frame->SetSequence(m_sendSequence);
  // Taken before compression, so that GetStats can compare the plain size with the bytes on the
  // wire.
  const int32_t length = frame->GetLength();
  if (control) {
    frame->SetControl();
  } else {
    // Compression comes before scrambling, and ReadPacket undoes the two in reverse. Control
    // frames skip both, which lets the seed be read before there is a key.
    if (m_sendCompressed) frame->Compress();
    if (m_keyOn && m_keyLength > 0) frame->Scramble(m_key, m_keyLength);
  }
  // A frame that was not queued must not use up a sequence number: the peer expects the next one
  // exactly and would end the session over a gap.
  if (!QueueSend(frame->GetFrame(), frame->GetLength())) return false;
  m_sendSequence = kaNextFrameSequence(m_sendSequence);
  ++m_framesSent;
  m_frameBytesQueued += static_cast<uint32_t>(length);
  // The answer is about queueing, so it stays true even if this flush fails and ends the session.
  if (flush) FlushSend();
  return true;
}

bool KA_NetClientTcp::QueueSend(const uint8_t* bytes, int32_t n) {
  // One byte is kept free, so head and tail meet only in an empty ring. With 90 of 100 bytes
  // queued, 9 more fit, while 10 make the ring grow with a need of 101.
  if (n >= m_ringCapacity - m_ringQueued && !GrowSendRing(m_ringQueued + n + 1)) return false;
  // With capacity 100 and the tail at 95, 9 bytes split into 5 at the end and 4 at the start, and
  // the tail becomes 104 % 100 = 4.
  const int32_t first = std::min(n, m_ringCapacity - m_ringTail);
  std::memcpy(m_ring + m_ringTail, bytes, static_cast<size_t>(first));
  std::memcpy(m_ring, bytes + first, static_cast<size_t>(n - first));
  m_ringTail = (m_ringTail + n) % m_ringCapacity;
  m_ringQueued += n;
  return true;
}

bool KA_NetClientTcp::GrowSendRing(int32_t need) {
  if (need >= m_maxRing) {
    // Logged once per session object, since a stalled peer would otherwise repeat it with each
    // send.
    if (!m_ringFailureLogged) {
      m_ringFailureLogged = true;
      KaLog::Debug(Log(), "%s: Resize socket buf failed max[%d], request[%d]\n", m_name, m_maxRing, need);
      KaLog::Debug(Log(), "%s: net stat send[%d], recv[%d]\n", m_name, static_cast<int32_t>(m_wireSent),
                   static_cast<int32_t>(m_wireReceived));
    }
    return false;
  }
  // Doubling spares a copy for each small growth: a need of 101 gives 202, unless the limit is
  // lower. The product is 64-bit because the limit may lie close to INT32_MAX.
  const int32_t capacity = static_cast<int32_t>(std::min<int64_t>(int64_t{2} * need, m_maxRing));
  uint8_t* ring =
      static_cast<uint8_t*>(ka_base::kaMemAlloc(static_cast<uint32_t>(capacity), __FILE__, __LINE__));
  // The old ring and its queued bytes are still untouched here, so the session can go on with
  // them.
  if (!ring) return false;
  KaLog::Debug(Log(), "%s: Resize socket buf to %d\n", m_name, capacity);
  if (m_ringQueued > 0) {
    // Unwraps the queue while copying: the part from the head to the old end goes first, then the
    // part from the old start. The new queue therefore begins at 0.
    const int32_t first = std::min(m_ringQueued, m_ringCapacity - m_ringHead);
    std::memcpy(ring, m_ring + m_ringHead, static_cast<size_t>(first));
    std::memcpy(ring + first, m_ring, static_cast<size_t>(m_ringQueued - first));
  }
  ka_base::kaMemFree(m_ring, __FILE__, __LINE__);
  m_ring = ring;
  m_ringCapacity = capacity;
  m_ringHead = 0;
  m_ringTail = m_ringQueued;
  return true;
}

int32_t KA_NetClientTcp::SendPiece(int32_t offset, int32_t n) {
  const int32_t sent = m_socket.Send(m_ring + offset, n);
  if (sent < 0) {
    End(m_socket.GetLastError());
    return -1;
  }
  m_wireSent += static_cast<uint32_t>(sent);
  m_windowSent += static_cast<uint32_t>(sent);
  // A short send leaves the rest queued for the next flush, starting at the new head.
  m_ringQueued -= sent;
  m_ringHead = (m_ringHead + sent) % m_ringCapacity;
  return sent;
}

void KA_NetClientTcp::FlushSend() {
  if (m_ringQueued == 0 || !m_ring) return;
  if (m_ringHead < m_ringTail) {
    SendPiece(m_ringHead, m_ringQueued);
    return;
  }
  // Wrapped: the piece up to the end of the ring, then, when all of it went, the piece at the start.
  const int32_t first = m_ringCapacity - m_ringHead;
  // If the queue ends exactly at the ring's end, the tail is 0 and the first piece is everything,
  // so the count is checked again before the second.
  if (SendPiece(m_ringHead, first) == first && m_ringQueued > 0) SendPiece(0, m_ringQueued);
}

bool KA_NetClientTcp::ReceiveIntoBuffer() {
  if (!m_recvBuffer) return false;
  if (m_recvUnread == 0) {
    m_recvOffset = 0;
  } else if (m_recvOffset != 0) {
    // Moves the unread start of a frame to the front, so that the rest of it can follow without a
    // gap; source and target may overlap, hence memmove.
    std::memmove(m_recvBuffer, m_recvBuffer + m_recvOffset, static_cast<size_t>(m_recvUnread));
    m_recvOffset = 0;
  }
  // A full buffer always holds a whole frame (it is as long as the longest one), so there is
  // nothing to read until that frame is taken; a receive of 0 bytes would read as the peer's close.
  const int32_t room = kBufferSize - m_recvUnread;
  if (room <= 0) return false;
  const int32_t n = m_socket.Recv(m_recvBuffer + m_recvUnread, room);
  if (n > 0) {
    m_recvUnread += n;
    m_wireReceived += static_cast<uint32_t>(n);
    m_windowReceived += static_cast<uint32_t>(n);
    // Any received bytes count as a sign of life for the idle limit, even part of a frame.
    m_lastReceive = kaNetNow();
    return true;
  }
  if (n < 0) End(kNetClosePeer);
  return false;
}

bool KA_NetClientTcp::ReadPacket() {
  if (m_state != kNetStateWaitSeed && m_state != kNetStateConnected) return false;
  KA_NetPacket* frame = m_device ? m_device->GetReceiveFrame() : nullptr;
  if (!frame || !m_recvBuffer || m_recvUnread == 0) return false;
  const int32_t length = frame->Parse(m_recvBuffer + m_recvOffset, m_recvUnread);
  // 0 means that the frame has not fully arrived; its bytes stay until more come.
  if (length == 0) return false;
  if (length < 0) {
    KaLog::Error(Log(), "%s: (RecvPacket) begin read failed (%d), ip %s\n", m_name, -1, PeerText());
    EndForProtocol(kNetCloseBadFrame);
    return false;
  }
  // Taken off the buffer before the checks below, so a refused frame is not parsed again.
  m_recvOffset += length;
  m_recvUnread -= length;

  // Without a key (seed 0, or no seed yet) a scrambled frame cannot be read, not even its
  // sequence number.
  if (frame->IsScrambled() && !frame->Unscramble(m_key, m_keyLength)) {
    KaLog::Error(Log(), "%s: scrambled packet without a key, close session (%s)\n", m_name, PeerText());
    EndForProtocol(kNetCloseBadFrame);
    return false;
  }
  // Has to follow the unscrambling, which makes the number readable. A repeated number ends the
  // session just as a skipped one does.
  if (frame->GetSequence() != m_recvSequence) {
    KaLog::Error(Log(), "%s: seq error packet seq = %d, expect seq = %d, close session (%s)\n", m_name,
                 static_cast<int16_t>(frame->GetSequence()), static_cast<int16_t>(m_recvSequence),
                 PeerText());
    EndForProtocol(kNetCloseSequence);
    return false;
  }
  ++m_framesReceived;
  m_recvSequence = kaNextFrameSequence(m_recvSequence);

  if (frame->IsCompressed()) {
    if (!m_acceptCompressed) {
      // The frame has been counted and its sequence number used, so dropping it does not upset the
      // numbering.
      m_frameBytesAccepted += static_cast<uint32_t>(frame->GetLength());
      return false;
    }
    if (!frame->Decompress()) return false;
  }
  // Checked after decompression, when the body has its plain size.
  if (frame->GetBodySize() < frame->GetBitBytes()) {
    KaLog::Error(Log(), "%s: datasize error total = %d, bit size = %d, close session (%s)\n", m_name,
                 frame->GetBodySize(), frame->GetBitBytes(), PeerText());
    EndForProtocol(kNetCloseDataSize);
    return false;
  }
  m_frameBytesAccepted += static_cast<uint32_t>(frame->GetLength());
  return true;
}

bool KA_NetClientTcp::TakeFrame(KaMemPacket& packet) {
  const KA_NetPacket* frame = m_device->GetReceiveFrame();
  const bool loaded = frame->Unpack(packet);
  // True is kept for a loaded data packet; control messages are dealt with here and do not reach
  // OnReceive.
  if (frame->IsControl()) {
    if (loaded) HandleControl(packet);
    return false;
  }
  if (!loaded) {
    // Its data part is larger than any packet may hold: dropped, never passed on as whatever the
    // packet held before.
    KaLog::Error(Log(), "%s: packet too large (%d), dropped (%s)\n", m_name, frame->GetBodySize(),
                 PeerText());
  }
  return loaded;
}

bool KA_NetClientTcp::RecvPacket(KaMemPacket& packet) {
  // Control frames are handled on the way until a data frame turns up. ReadPacket checks the state
  // each time, so a handler that ends or resets the session also stops this loop.
  while (ReadPacket()) {
    if (!m_device->GetReceiveFrame()->IsControl()) return TakeFrame(packet);
    TakeFrame(packet);
  }
  return false;
}

void KA_NetClientTcp::ReadSeed() {
  KaMemPacket* received = m_device ? m_device->GetReceivedPacket() : nullptr;
  // One frame a call; before the seed, data frames have no meaning and are dropped.
  if (received && ReadPacket() && m_device->GetReceiveFrame()->IsControl()) TakeFrame(*received);
}

void KA_NetClientTcp::HandleControl(KaMemPacket& packet) {
  uint16_t id = 0;
  uint32_t value = 0;
  if (!ReadU16(packet, id)) return;
  switch (id) {
    case kMsgSeed:
      if (!ReadU32(packet, value)) return;
      if (value != static_cast<uint32_t>(kNetProtocolVersion)) {
        Close(0);
        NotifyConnect(kNetConnectBadVersion);
        return;
      }
      if (!ReadU32(packet, value)) return;
      // Key and state are set before the owner is told, so that OnConnect can already send
      // packets, scrambled if there is a key.
      TakeSeed(value);
      m_state = kNetStateConnected;
      NotifyConnect(kNetConnectOk);
      return;
    case kMsgPing: {
      if (!ReadU32(packet, value)) return;
      KaMemPacket* control = m_device->GetControlPacket();
      if (!control) return;
      control->BeginWrite();
      WriteU16(*control, kMsgPong);
      // The value goes back unchanged, so the sender measures with its own clock alone.
      WriteU32(*control, value);
      SendFrame(*control, true, true);
      return;
    }
    case kMsgPong:
      // A ping stamped 5000 and answered at 5042 gives 42 ms.
      if (ReadU32(packet, value)) m_roundTrip = static_cast<int32_t>(kaNetNow() - value);
      return;
    case kMsgPeerProof:
      if (ReadU32(packet, value)) HandlePeerProof(value);
      return;
    case kMsgCustom:
      if (m_callback && !m_callback(1, this, &m_callbackContext, &packet)) Close(0);
      return;
    default:
      return;
  }
}

void KA_NetClientTcp::HandlePeerProof(uint32_t value) {
  // The counter runs 3, 2, 1 as the three values arrive in order, and rests at 0 once done.
  if (m_proofCounter < 1 || m_proofCounter > 3) return;
  // Counters 3, 2 and 1 pick entries 0, 1 and 2. A wrong value starts the sequence over from the
  // first entry; after the third right one compressed frames are accepted.
  if (value != ka_settings::kPeerProof[3 - m_proofCounter]) {
    m_proofCounter = 3;
    return;
  }
  if (--m_proofCounter == 0) m_acceptCompressed = true;
}

// Only records the end. OnClose comes from Process, not from the middle of a send or a read.
void KA_NetClientTcp::End(int32_t reason) {
  m_closeReason = reason;
  m_state = kNetStateEnded;
}

void KA_NetClientTcp::EndForProtocol(int32_t reason) {
  // Called before End, so the owner still sees the old state inside OnError.
  NotifyError();
  m_errorFlag = true;
  End(reason);
}

const char* KA_NetClientTcp::PeerText() {
  KA_NetAddress address;
  m_socket.GetPeerAddress(address);
  CopyText(m_peerText, sizeof m_peerText, address.ip);
  return m_peerText;
}

void KA_NetClientTcp::TakeSeed(uint32_t seed) {
  // A seed that yields no key leaves scrambling off.
  m_keyLength = kaDeriveFrameKey(seed, m_key);
  m_keyOn = m_keyLength > 0;
}

void KA_NetClientTcp::NotifyConnect(int32_t result) {
  if (m_notify) m_notify->OnConnect(this, result);
}

void KA_NetClientTcp::NotifyError() {
  if (m_notify) m_notify->OnError(this);
}

void KA_NetClientTcp::UpdateRates(uint32_t now) {
  const uint32_t elapsed = now - m_windowStart;
  if (elapsed <= kRateWindowMs) return;
  // Scaled by the real length of the window: 3000 bytes in 1500 ms are 2000 a second. The double
  // avoids a 32-bit overflow, which the product would reach above 4294967 bytes.
  m_sendRate = static_cast<uint32_t>(static_cast<double>(m_windowSent) * 1000.0 / elapsed);
  m_receiveRate = static_cast<uint32_t>(static_cast<double>(m_windowReceived) * 1000.0 / elapsed);
  m_windowSent = m_windowReceived = 0;
  m_windowStart = now;
}

}  // namespace ka_net
