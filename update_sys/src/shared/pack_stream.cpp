/*
 * Writes and reads the fields of update messages one after another, and computes or formats MD5
 * digests. A CNetPack made without a packet appends to its own mPack, which SendNetPack hands to
 * the client; one made over an incoming packet reads through mpInPack. Failed items end in Fail,
 * so a caller can chain operators and test HasFailed once afterwards. Md5OfString and Md5HexDigest
 * work as a pair through the value's finished flag.
 */
#include "shared/pack_stream.h"

#include <cstdio>
#include <cstring>

#include "debug_interface.h"
#include "ka_assert.h"
#include "ka_net_client.h"

namespace {

// The name the place lines give this file.
constexpr const char* kPlaceFile = "update_sys\\src\\shared\\pack_stream";

}  // namespace

void CNetPack::Fail(int line, const char* function, const char* text) {
  // Nothing clears the flag again: one failed item marks the whole object, even when later items
  // succeed.
  m_failed = true;
  LogErrPlace(kPlaceFile, line, function);
  LogPackError(text);
}

CNetPack::CNetPack() {
  if (!mPack.SetSize(kMessageBytes, kMessageBits)) {
    char text[64];
    std::snprintf(text, sizeof text, "mPack.SetSize(%d) failed!\n", kMessageBytes);
    Fail(__LINE__, "CNetPack::CNetPack", text);
    ka_base::kaAssertReport("FALSE", __FILE__, __LINE__);
  }
  mPack.BeginWrite();
}

// mPack stays unsized here. The writing constructor in turn leaves mpInPack null, so a read from
// an outgoing message fails through the null tests below.
CNetPack::CNetPack(ka_base::KaMemPacket* incoming) : mpInPack(incoming) {}

CNetPack& CNetPack::operator<<(uint8_t value) {
  if (!mPack.WriteByte(value)) Fail(__LINE__, "CNetPack::operator <<", "mPack.WriteByte failed!\n");
  return *this;
}

CNetPack& CNetPack::operator<<(int32_t value) {
  if (!mPack.WriteLong(value)) Fail(__LINE__, "CNetPack::operator <<", "mPack.WriteLong failed!\n");
  return *this;
}

CNetPack& CNetPack::operator<<(const std::string& text) {
  // Passing c_str() ends the field at the first zero byte inside text.
  if (!mPack.WriteString(text.c_str())) Fail(__LINE__, "CNetPack::operator <<", "mPack.WriteString failed!\n");
  return *this;
}

CNetPack& CNetPack::operator>>(uint8_t& value) {
  uint8_t read = 0;
  if (mpInPack != nullptr && mpInPack->ReadByte(read)) {
    value = read;
  } else {
    Fail(__LINE__, "CNetPack::operator >>", "mpInPack->ReadByte failed!\n");
  }
  return *this;
}

CNetPack& CNetPack::operator>>(int32_t& value) {
  int32_t read = 0;
  if (mpInPack != nullptr && mpInPack->ReadLong(read)) {
    value = read;
  } else {
    Fail(__LINE__, "CNetPack::operator >>", "mpInPack->ReadLong failed!\n");
  }
  return *this;
}

CNetPack& CNetPack::operator>>(std::string& text) {
  const char* read = nullptr;
  if (mpInPack != nullptr && mpInPack->ReadString(read)) {
    text = read;
  } else {
    Fail(__LINE__, "CNetPack::operator >>", "mpInPack->ReadString failed!\n");
  }
  return *this;
}

bool CNetPack::GetData(const uint8_t*& data, int32_t& length) {
  const uint8_t* read = nullptr;
  int32_t readLength = 0;
  if (mpInPack == nullptr || !mpInPack->ReadBinary(read, readLength)) {
    Fail(__LINE__, "CNetPack::GetData", "mpInPack->ReadBinary failed!\n");
    return false;
  }
  data = read;
  length = readLength;
  return true;
}

int32_t CNetPack::Read(void* destination, int32_t capacity) {
  const uint8_t* read = nullptr;
  int32_t length = 0;
  // The length is compared before anything is copied: with a capacity of 16, a field of 17 bytes
  // gives -1 and one of exactly 16 is taken.
  if (mpInPack == nullptr || !mpInPack->ReadBinary(read, length) || length > capacity) {
    Fail(__LINE__, "CNetPack::Read", "mpInPack->ReadBinary failed!\n");
    return -1;
  }
  // An empty field answers 0 without a copy, so neither pointer needs to be valid then.
  if (length > 0) std::memcpy(destination, read, static_cast<size_t>(length));
  return length;
}

ka_net::KA_NetClient& SendNetPack(ka_net::KA_NetClient& client, CNetPack& pack) {
  // A failed send is not noted in pack: its HasFailed speaks only of the items.
  if (!client.SendPacket(&pack.Packet())) {
    LogErrPlace(kPlaceFile, __LINE__, "operator <<");
    LogPackError("vrClient.SendPacket failed!\n");
  }
  return client;
}

void Md5OfString(Md5Value& value, const std::string& text) {
  value.finished = 0;
  value.md5.Reset();
  value.md5.Update(text.data(), text.size());
}

std::string Md5HexDigest(Md5Value& value, const std::string& text) {
  if (value.finished == 0) {
    value.finished = 1;
    value.md5.Final();
    value.md5.GetDigest(value.digest);
  }
  std::string extended = text;
  char hex[3];
  for (uint8_t byte : value.digest) {
    // The padding keeps leading zeros, so byte 0x0a gives "0a" and 16 bytes give exactly 32
    // digits.
    std::snprintf(hex, sizeof hex, "%02x", byte);
    extended += hex;
  }
  return extended;
}

std::string Md5Hex(const uint8_t digest[16]) {
  Md5Value value;
  // Makes Md5HexDigest skip Final and GetDigest, which would replace the digest copied in below.
  value.finished = 1;
  std::memcpy(value.digest, digest, sizeof value.digest);
  return Md5HexDigest(value, "");
}
