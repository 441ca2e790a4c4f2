// KaArchive: the engine's one stream abstraction. Files, archive entries, memory buffers and
// memory packets are all read and written through it.
//
// Contract:
//  - An archive has a direction fixed at construction: loading (reading, mode bit kLoading set)
//    or storing (writing). Serialize moves bytes in that direction.
//  - Failures are reported through results and a sticky error flag, never by exceptions. The
//    base never clears the flag; Close answers false when it was set at any time.
//  - The archive carries the text encoding of its stream (not owned). It decides how ReadChar
//    groups bytes into characters; raw byte transfers ignore it.
//  - An archive belongs to one thread at a time; nothing is locked.
#pragma once

#include <cstdint>

namespace ka_base {

class KaClassType;
class KaEncoding;
class KaObject;
class KaStr;

class KaArchive {
 public:
  // Mode bit 0: set when the archive reads, clear when it writes.
  static constexpr uint32_t kLoading = 1;
  static constexpr uint32_t kStoring = 0;

  KaArchive(const KaArchive&) = delete;
  KaArchive& operator=(const KaArchive&) = delete;
  virtual ~KaArchive();

  // Reads length bytes into buffer (loading) or writes them from it (storing); answers the bytes
  // moved, or -1 where an implementation reports a failed transfer that way.
  virtual int32_t Serialize(void* buffer, int32_t length) = 0;
  // Moves ceil(bitCount / 8) bytes; when loading a partial last byte has its bits beyond bitCount
  // cleared. Answers what Serialize answered; a negative count flags the error and answers 0.
  virtual int32_t SerializeBits(void* buffer, int32_t bitCount);
  // Moves the position: origin 0 from the start, 1 from the current position, 2 from the end.
  // The base has no position and does nothing.
  virtual void Seek(int32_t offset, int32_t origin);
  // Pushes buffered output down to the stream; the base has none.
  virtual void Flush();
  // Releases the stream; true when no error was ever flagged.
  virtual bool Close();
  // The sticky error flag.
  virtual bool HasError() const;
  // The current position, -1 when the archive has none.
  virtual int32_t Tell() const = 0;
  // The total length, -1 when the archive cannot tell.
  virtual int32_t GetLength() const = 0;
  // False when Tell answers -1, else whether the position reached the length.
  virtual bool IsEof() const;
  // Has the object serialise itself through this archive; answers the archive so calls chain.
  virtual KaArchive& SerializeObject(KaObject& object);
  // Reads bitCount bits (0..32) into a zeroed word and answers it. A count outside 0..32 flags
  // the error and answers 0.
  virtual uint32_t ReadBits(int32_t bitCount);
  // Writes the low bitCount bits (0..32) of value; true, except for a count outside 0..32,
  // which flags the error.
  virtual bool WriteBits(uint32_t value, int32_t bitCount);

  // Reads an object: its class reference first when type is null, then its contents (see
  // kaReadObject). Null when the class is unknown or the object refuses its contents.
  KaObject* ReadObject(KaClassType* type);
  // Writes an object, its class reference first when writeClass is set (see kaWriteObject).
  bool WriteObject(KaObject* object, bool writeClass);

  bool IsLoading() const { return (mode & kLoading) != 0; }
  bool IsStoring() const { return (mode & kLoading) == 0; }

  // The text encoding of the stream. Null only when the archive was made while no encoding
  // manager was installed; ReadChar then takes every byte as one character.
  KaEncoding* GetEncoding() const { return encoding; }
  // Replaces the text encoding, e.g. with the one a byte-order mark declares; null is ignored.
  void SetEncoding(KaEncoding* newEncoding);

  // Moves one byte; true when exactly one byte moved.
  bool TransferByte(uint8_t* byte);
  // Write a byte / a little-endian 16-bit word; true when all bytes moved. Meant for storing
  // archives: a loading archive reads into the copy of the argument and loses it.
  bool PutByte(uint8_t value);
  bool PutWord(uint16_t value);

  // One character as a packed native character (its bytes in the process's native encoding,
  // first byte lowest, at most 4), -1 at the end of data or in the middle of a cut character.
  // A sequence the encoding cannot decode reads as '?'.
  int32_t ReadChar();
  // Reads one line into buffer (at most size - 1 bytes and a NUL). CR is dropped, LF ends the
  // line and is not stored. True when the line ended with LF or anything was stored; false at
  // the end of data with nothing read, and false when a character does not fit (the text so far
  // is terminated, that character is lost, the rest of the line stays in the archive).
  bool ReadLine(char* buffer, int32_t size);
  // Reads the rest of the archive into buffer, CR and LF kept; true at the end of data, false
  // when a character does not fit (the text so far is terminated).
  bool ReadText(char* buffer, int32_t size);
  // Replaces text with the rest of the archive; always true.
  bool ReadAllText(KaStr& text);

 protected:
  // mode: kLoading or kStoring. A null encoding takes the encoding manager's resource default.
  KaArchive(uint32_t mode, KaEncoding* encoding);

  void SetError() { error = 1; }
  // Changes the direction, for archives that are reopened the other way (kLoading or kStoring).
  void SetMode(uint32_t newMode) { mode = newMode; }

 private:
  uint32_t mode;
  KaEncoding* encoding;
  uint8_t error;
};

// The encoding a text stream declares by its byte-order mark (EF BB BF: UTF-8, FE FF:
// big-endian UCS-2, FF FE: little-endian UCS-2); the archive then stays positioned behind the
// mark. With detect false defaultEncoding is answered and nothing is read; without a complete
// mark of an encoding the manager knows, the archive is put back where it was and
// defaultEncoding is answered.
KaEncoding* DetectTextEncoding(KaArchive& archive, KaEncoding* defaultEncoding, bool detect);

}  // namespace ka_base
