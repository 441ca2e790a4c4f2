// Feeds arbitrary bytes to the memory packet as a server would: as a packed packet, and as the
// content of a received packet that a script of reads (taken from the input itself) walks through.
// Every read must stay inside the packet, and a packed form that loads must pack back to itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "ka_encoding_mgr.h"
#include "ka_mem_packet.h"
#include "ka_mem_packet_archive.h"

namespace {

using ka_base::KaEncoding;
using ka_base::KaEncodingMgr;
using ka_base::KaMemPacket;
using ka_base::KaMemPacketArchive;

void Check(bool condition) {
  if (!condition) std::abort();
}

bool Inside(const KaMemPacket& packet, const void* p, int32_t n) {
  const uint8_t* begin = packet.GetBytes();
  const uint8_t* q = static_cast<const uint8_t*>(p);
  return q >= begin && n >= 0 && q + n <= begin + packet.GetByteLimit();
}

void FuzzPackedForm(const uint8_t* data, size_t size) {
  KaMemPacket packet;
  int32_t used = static_cast<int32_t>(size > 70000 ? 70000 : size);
  const int32_t available = used;
  if (!packet.Unpack(data, used)) {
    Check(used == available);
    return;
  }
  Check(used <= available && used == packet.GetPackedSize());
  uint8_t repacked[KaMemPacket::kMaxBytes + KaMemPacket::kMaxBits / 8 + 4];
  int32_t length = static_cast<int32_t>(sizeof repacked);
  Check(packet.Pack(repacked, length));
  Check(length == used);
  // Bits beyond the bit length in the last byte are carried as they came.
  Check(std::memcmp(repacked, data, static_cast<size_t>(length)) == 0);

  KaMemPacket copy(packet);
  Check(copy.GetByteLength() == packet.GetByteLength() && copy.GetBitLength() == packet.GetBitLength());
}

// The encodings the text readers may meet: multi-byte ones, so that cut and bad sequences occur.
KaEncoding* TextEncoding(uint8_t selector) {
  static KaEncodingMgr* const manager = [] {
    KaEncodingMgr* m = new KaEncodingMgr;  // lives for the whole run
    m->InitBuiltins();
    return m;
  }();
  static const char* const names[] = {"GBK", "UTF-8", "Unicode", "BigEndianUnicode"};
  return manager->Find(names[selector % 4]);
}

void FuzzReads(const uint8_t* data, size_t size) {
  // The first bytes are the script, the rest the received content.
  const size_t scriptLength = size < 16 ? size : 16;
  KaMemPacket packet;
  const size_t contentLength = size - scriptLength;
  if (!packet.SetData(data + scriptLength, static_cast<int32_t>(contentLength), nullptr, 0)) {
    Check(contentLength > static_cast<size_t>(KaMemPacket::kMaxBytes));
    return;
  }
  KaMemPacketArchive archive(packet, true);
  if (size > 0) archive.SetEncoding(TextEncoding(data[0]));
  for (size_t i = 0; i < scriptLength; ++i) {
    const uint8_t op = data[i];
    switch (op % 7) {
      case 0: {
        uint8_t byte;
        packet.ReadByte(byte);
        break;
      }
      case 1: {
        int32_t value;
        packet.ReadLong(value);
        break;
      }
      case 2: {
        const uint8_t* p = nullptr;
        int32_t n = 0;
        if (packet.ReadBinary(p, n)) Check(Inside(packet, p, n));
        break;
      }
      case 3: {
        const char* text = nullptr;
        if (packet.ReadString(text)) Check(Inside(packet, text, static_cast<int32_t>(std::strlen(text)) + 1));
        break;
      }
      case 4: {
        uint8_t buffer[64];
        packet.ReadBytes(buffer, op / 7 % 65);
        break;
      }
      case 5:
        archive.ReadBits(op / 7 % 33);
        break;
      default: {
        char line[16];
        archive.ReadLine(line, 1 + op / 7 % 16);
        Check(std::strlen(line) <= op / 7 % 16);
        break;
      }
    }
    Check(packet.GetBytePos() >= 0 && packet.GetBytePos() <= packet.GetByteLimit());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzPackedForm(data, size);
  FuzzReads(data, size);
  return 0;
}
