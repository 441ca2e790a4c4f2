// Update messages and digest text, shared by the update protocols.
//
// CNetPack builds one outgoing message in a packet of its own, or reads one incoming packet, with
// stream operators for bytes, 32-bit longs, strings and binary fields (the encodings of
// KaMemPacket). Md5Value holds an MD5 digest and turns it into the 32 lower-case hex digits the
// protocols compare.
//
// Contract:
//  - Items are written and read in the order the protocols give them; none carries a type tag.
//  - A failed item is logged to the engine log as an error (the place line, then the item's
//    text), leaves its destination unchanged and does not stop the items after it: callers that
//    must know test the packet's error state or the values they read.
//  - Only the packet's own sizing can fail hard: it raises the engine assertion "FALSE".
//  - Objects are made for one message on the update thread and never shared.
#pragma once
#include <cstdint>
#include <string>

#include "ka_md5.h"
#include "ka_mem_packet.h"

namespace ka_net {
class KA_NetClient;
}

class CNetPack {
 public:
  // Room of an outgoing message.
  static constexpr int32_t kMessageBytes = 62464;
  static constexpr int32_t kMessageBits = 2040;

  // An empty outgoing message.
  CNetPack();
  // A reader of incoming (not owned; it must outlive this object).
  explicit CNetPack(ka_base::KaMemPacket* incoming);
  CNetPack(const CNetPack&) = delete;
  CNetPack& operator=(const CNetPack&) = delete;

  // Appends a byte, a little-endian 32-bit long, a string field.
  CNetPack& operator<<(uint8_t value);
  CNetPack& operator<<(int32_t value);
  CNetPack& operator<<(const std::string& text);

  // Reads a byte, a long, a string field (copied).
  CNetPack& operator>>(uint8_t& value);
  CNetPack& operator>>(int32_t& value);
  CNetPack& operator>>(std::string& text);

  // Reads a binary field: data points into the incoming packet, length is its size. False on
  // failure (logged), outputs unchanged.
  bool GetData(const uint8_t*& data, int32_t& length);
  // Reads a binary field into destination, which holds capacity bytes, and answers the bytes
  // copied; a field longer than capacity is refused like a failed read: -1, nothing copied.
  int32_t Read(void* destination, int32_t capacity);

  // The outgoing message.
  ka_base::KaMemPacket& Packet() { return mPack; }
  // True once any item of this object failed: lets a reader stop where the message ends.
  bool HasFailed() const { return m_failed; }

 private:
  // Logs the place line and the text of a failed item, and notes the failure.
  void Fail(int line, const char* function, const char* text);

  ka_base::KaMemPacket mPack;
  ka_base::KaMemPacket* mpInPack = nullptr;
  bool m_failed = false;
};

// Sends the outgoing message of pack over client (copied at once). Logs a failed send.
ka_net::KA_NetClient& SendNetPack(ka_net::KA_NetClient& client, CNetPack& pack);

// An MD5 digest, either computed here or given from elsewhere (finished set, digest filled).
struct Md5Value {
  uint8_t finished = 0;
  ka_base::KaMD5 md5;
  uint8_t digest[16] = {};
};

// Starts value over as the digest of text's bytes (no terminator).
void Md5OfString(Md5Value& value, const std::string& text);
// Finishes the digest once (later calls only format it) and answers text with its 32 lower-case
// hex digits appended.
std::string Md5HexDigest(Md5Value& value, const std::string& text);
// The 32 lower-case hex digits of a finished digest.
std::string Md5Hex(const uint8_t digest[16]);
