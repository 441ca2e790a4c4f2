// KaIniParser: reads INI text (the rules are in ka_ini.h) into a KaIni, one pass, stopping at the
// first fault with a report of where it lies.
//
// The report reads
//   处理INI '<document name>' 时出错。第 <line> 行，位置：<column>
//       <excerpt of the line>
//       ----^
//   <message>
// Lines count from 0 and columns, in bytes, from 1 (a CR or LF puts the column back to 0). The
// excerpt begins at most 20 bytes before the fault, on a character boundary, holds at most 30
// bytes and stops at the line end; the caret stands under the fault.
#pragma once
#include <cstdint>

#include "ka_str.h"

namespace ka_base {

class KaEncoding;
class KaIni;

class KaIniParser {
 public:
  // Parses text (NUL-terminated, not copied) into document. encoding tells multi-byte characters
  // apart (null: every byte is a character).
  KaIniParser(KaEncoding* encoding, KaIni& document, const char* text);

  KaIniParser(const KaIniParser&) = delete;
  KaIniParser& operator=(const KaIniParser&) = delete;

  // True when the whole text was read; false with the report in GetErrorText.
  bool Parse();
  const KaStr& GetErrorText() const { return error; }

 private:
  // Where a character stands: its byte offset, line and column.
  struct Mark {
    int32_t offset;
    int32_t line;
    int32_t column;
  };

  // The current byte, fetched when none is held; 0 at the end of the text.
  int Peek();
  // The byte after the current one (0 when there is none).
  int PeekNext();
  // Consumes the current character: a lead byte with the rest of its multi-byte character.
  void Take();
  // Consumes the current byte alone. Neither consumes the end of the text.
  void TakeByte();
  // The bytes of the character at offset: what DecodeChar tells for a lead byte, else 1.
  int32_t CharLength(int32_t offset) const;
  // Where the current character stands.
  Mark Here();

  void SkipBlanks();
  bool AtComment();
  void SkipComment();
  // The end of a section or item line: spaces and TABs, then the end, a line end or a comment.
  bool AtLineEnd();

  // What an item's value read as, kept until it is stored.
  struct Value {
    enum Kind { kText, kHex, kInt, kFloat, kBool } kind = kText;
    KaStr text;
    uint32_t hex = 0;
    int32_t integer = 0;
    float real = 0;
    bool boolean = false;
  };

  bool ParseSection();
  bool ParseItem();
  // Reads the value by the first kind that matches: quoted, hex, decimal, true/false, plain.
  bool ReadValue(Value& value);
  bool ReadQuoted(Value& value);
  void ReadHex(Value& value);
  bool ReadDecimal(Value& value);
  bool ReadPlain(Value& value);
  // Whether "true" or "false" stands here as a word of its own; its value when so.
  bool AtBoolWord(bool& value);
  void Store(const KaStr& key, const Value& value);
  // The text from offset begin to the current character.
  KaStr TextFrom(int32_t begin);

  // Replaces the error text with the report of a fault at that place and answers false.
  bool Fail(const Mark& at, const char* message);
  bool FailHere(const char* message) { return Fail(Here(), message); }

  KaEncoding* encoding;
  KaIni& document;
  const char* text;
  int32_t length;      // bytes before the terminator
  int32_t next = 0;    // offset of the next byte to fetch
  int current = 0;     // the held character's byte
  bool held = false;   // whether current was fetched and not yet consumed
  Mark mark{0, 0, 0};  // where the held character stands
  int32_t line = 0;
  int32_t column = 0;
  KaStr section;  // the current section's name
  KaStr error;
};

}  // namespace ka_base
