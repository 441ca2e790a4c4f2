#include "ka_ini_parser.h"

#include <cfloat>
#include <climits>
#include <cstring>

#include "ka_encoding.h"
#include "ka_format.h"
#include "ka_ini.h"

namespace ka_base {

namespace {

// The messages, as the tools that read these reports know them.
const char kBadNameChar[] = "项包含了错误的字符。";
const char kTrailingAfterItem[] = "项定义的后方不能出现其他字符。";
const char kBadNumber[] = "数字格式错误。";
const char kBadValueChar[] = "值包含了错误的字符。";
const char kDuplicateKey[] = "同一区内的项名重复。";
const char kNoValue[] = "项必须有值。";
const char kNoEqualsSign[] = "项名和项值之间必须用等号相连。";
const char kEndAfterName[] = "项名后面应该有等号。";
const char kTrailingAfterSection[] = "区定义的后方不能出现其他字符。";
const char kSectionNotClosed[] = "区未关闭。";
const char kStringNotEnded[] = "字符串未结束。";
const char kBadEscape[] = "转义符'\\'使用错误。";

// How far the excerpt of a report reaches before the fault, and how long it is at most.
constexpr int32_t kExcerptLead = 20;
constexpr int32_t kExcerptBytes = 30;

bool IsBlank(int c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool IsLineEnd(int c) { return c == '\r' || c == '\n'; }
bool IsDigit(int c) { return c >= '0' && c <= '9'; }
bool IsAsciiLetter(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
// '_', '`', '{', '|', '}', '~' and DEL: the bytes from 95 to 127. Bytes from 128 up are refused in
// names and at the start of plain values, so keys stay ASCII whatever the encoding.
bool IsNameSymbol(int c) { return c >= 95 && c <= 127; }
bool IsNameChar(int c) { return IsAsciiLetter(c) || IsDigit(c) || IsNameSymbol(c); }

int HexDigit(int c) {
  if (IsDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

KaIniParser::KaIniParser(KaEncoding* encoding, KaIni& document, const char* text)
    : encoding(encoding), document(document), text(text) {
  // Offsets, lines and columns are 32-bit: a longer text (no configuration comes near) is read as
  // far as they reach.
  const size_t n = strlen(text);
  length = n < static_cast<size_t>(INT32_MAX) ? static_cast<int32_t>(n) : INT32_MAX - 1;
}

int KaIniParser::Peek() {
  if (!held) {
    mark.offset = next;
    current = next < length ? static_cast<uint8_t>(text[next]) : 0;
    if (current != 0) ++next;
    if (current == '\n') {
      ++line;
      column = 0;
    } else if (current == '\r') {
      column = 0;
    } else {
      ++column;  // the end of the text too: a fault there points just behind the last byte
    }
    mark.line = line;
    mark.column = column;
    held = true;
  }
  return current;
}

int KaIniParser::PeekNext() {
  Peek();
  return current != 0 && next < length ? static_cast<uint8_t>(text[next]) : 0;
}

void KaIniParser::TakeByte() {
  if (Peek() != 0) held = false;
}

int32_t KaIniParser::CharLength(int32_t offset) const {
  if (encoding == nullptr || !encoding->IsLeadByte(static_cast<uint8_t>(text[offset]))) return 1;
  uint32_t packed = 0;
  const int32_t available = length - offset < 4 ? length - offset : 4;
  const int32_t used = encoding->DecodeChar(text + offset, available, packed);
  // A character cut by the end or one that does not decode is stepped a byte at a time, so that
  // no quote, bracket or line end behind a broken lead byte is swallowed.
  return used > 0 ? used : 1;
}

void KaIniParser::Take() {
  if (Peek() == 0) return;
  const int32_t n = CharLength(mark.offset);
  TakeByte();
  for (int32_t i = 1; i < n; ++i) TakeByte();
}

KaIniParser::Mark KaIniParser::Here() {
  Peek();
  return mark;
}

void KaIniParser::SkipBlanks() {
  while (IsBlank(Peek())) TakeByte();
}

bool KaIniParser::AtComment() {
  const int c = Peek();
  return c == ';' || c == '#' || (c == '/' && PeekNext() == '/');
}

void KaIniParser::SkipComment() {
  for (int c = Peek(); c != 0 && !IsLineEnd(c); c = Peek()) TakeByte();
}

bool KaIniParser::AtLineEnd() {
  while (Peek() == ' ' || Peek() == '\t') TakeByte();
  const int c = Peek();
  if (c == 0 || IsLineEnd(c)) return true;
  if (!AtComment()) return false;
  SkipComment();
  return true;
}

KaStr KaIniParser::TextFrom(int32_t begin) {
  KaStr out;
  out.Append(text + begin, Here().offset - begin);
  return out;
}

bool KaIniParser::Parse() {
  for (;;) {
    SkipBlanks();
    const int c = Peek();
    if (c == 0) return true;
    if (c == '[') {
      if (!ParseSection()) return false;
    } else if (AtComment()) {
      SkipComment();
    } else if (!ParseItem()) {
      return false;
    }
  }
}

bool KaIniParser::ParseSection() {
  TakeByte();  // '['
  SkipBlanks();
  const int32_t begin = Here().offset;
  int32_t end = begin;  // behind the last character that is not a blank
  for (int c = Peek(); c != ']'; c = Peek()) {
    if (c == 0) return FailHere(kSectionNotClosed);
    Take();
    if (!IsBlank(c)) end = Here().offset;
  }
  KaStr name;
  name.Append(text + begin, end - begin);
  TakeByte();  // ']'
  if (!AtLineEnd()) return FailHere(kTrailingAfterSection);
  section = name;
  document.AddSection(section.c_str(), nullptr);
  return true;
}

bool KaIniParser::ParseItem() {
  if (!IsNameChar(Peek())) return FailHere(kBadNameChar);
  const Mark keyMark = Here();
  while (IsNameChar(Peek())) TakeByte();
  const KaStr key = TextFrom(keyMark.offset);
  SkipBlanks();
  if (Peek() == 0) return FailHere(kEndAfterName);
  if (Peek() != '=') return FailHere(kNoEqualsSign);
  TakeByte();
  SkipBlanks();
  if (Peek() == 0) return FailHere(kNoValue);
  Value value;
  if (!ReadValue(value)) return false;
  // The report points at the key that came twice.
  if (document.GetValue(section.c_str(), key.c_str()) != nullptr) return Fail(keyMark, kDuplicateKey);
  Store(key, value);
  if (!AtLineEnd()) return FailHere(kTrailingAfterItem);
  return true;
}

bool KaIniParser::ReadValue(Value& value) {
  const int c = Peek();
  if (c == '"') return ReadQuoted(value);
  if (c == '0' && PeekNext() == 'x') {
    ReadHex(value);
    return true;
  }
  if (c == '-' || IsDigit(c)) return ReadDecimal(value);
  if (AtBoolWord(value.boolean)) {
    value.kind = Value::kBool;
    for (int i = value.boolean ? 4 : 5; i > 0; --i) TakeByte();
    return true;
  }
  return ReadPlain(value);
}

bool KaIniParser::ReadQuoted(Value& value) {
  TakeByte();  // the opening quote
  const int32_t begin = Here().offset;
  for (int c = Peek(); c != '"'; c = Peek()) {
    if (c == 0) return FailHere(kStringNotEnded);
    if (c == '\\') {
      TakeByte();
      const int escaped = Peek();
      if (escaped == 0) return FailHere(kStringNotEnded);
      if (encoding != nullptr && encoding->IsLeadByte(static_cast<uint8_t>(escaped)))
        return FailHere(kBadEscape);
      TakeByte();
    } else {
      Take();
    }
  }
  // The escapes stay as written: readers of these values undo them where they need to.
  value.kind = Value::kText;
  value.text = TextFrom(begin);
  TakeByte();  // the closing quote
  return true;
}

void KaIniParser::ReadHex(Value& value) {
  TakeByte();  // '0'
  TakeByte();  // 'x'
  uint32_t number = 0;
  for (int digit = HexDigit(Peek()); digit >= 0; digit = HexDigit(Peek())) {
    number = (number << 4) | static_cast<uint32_t>(digit);
    TakeByte();
  }
  value.kind = Value::kHex;
  value.hex = number;
}

bool KaIniParser::ReadDecimal(Value& value) {
  const bool negative = Peek() == '-';
  if (negative) {
    TakeByte();
    SkipBlanks();
    if (Peek() == 0) return FailHere(kBadNumber);
  }
  // Accumulated in a double: exact for every 32-bit integer, and no digit string can overflow it
  // into undefined behaviour (far too many digits give infinity, which the limits below catch).
  double number = 0;
  for (int c = Peek(); IsDigit(c); c = Peek()) {
    number = number * 10 + (c - '0');
    TakeByte();
  }
  const bool real = Peek() == '.';
  if (real) {
    TakeByte();
    double scale = 0.1;
    for (int c = Peek(); IsDigit(c); c = Peek()) {
      number += (c - '0') * scale;
      scale /= 10;
      TakeByte();
    }
  }
  if (negative) number = -number;
  if (real) {
    value.kind = Value::kFloat;
    value.real = number > FLT_MAX ? FLT_MAX : number < -FLT_MAX ? -FLT_MAX : static_cast<float>(number);
  } else {
    value.kind = Value::kInt;
    value.integer = number > INT32_MAX   ? INT32_MAX
                    : number < INT32_MIN ? INT32_MIN
                                         : static_cast<int32_t>(number);
  }
  return true;
}

bool KaIniParser::AtBoolWord(bool& value) {
  const char* here = text + Here().offset;
  int32_t n;
  if (strncmp(here, "true", 4) == 0) {
    n = 4;
  } else if (strncmp(here, "false", 5) == 0) {
    n = 5;
  } else {
    return false;
  }
  // The rest of the text is NUL-terminated, so the bytes behind the word may be looked at.
  const int after = static_cast<uint8_t>(here[n]);
  if (!(after == 0 || IsBlank(after) || after == ';' || after == '#' || (after == '/' && here[n + 1] == '/')))
    return false;
  value = n == 4;
  return true;
}

bool KaIniParser::ReadPlain(Value& value) {
  const int first = Peek();
  if (!IsAsciiLetter(first) && !IsNameSymbol(first)) return FailHere(kBadValueChar);
  const int32_t begin = Here().offset;
  for (int c = Peek(); c != 0 && c != ' ' && !IsLineEnd(c) && !AtComment(); c = Peek()) {
    if (c == '\\') {
      TakeByte();
      if (Peek() == 0) return FailHere(kStringNotEnded);
    }
    // Whole characters, so that a trail byte that happens to be '\' escapes nothing.
    Take();
  }
  value.kind = Value::kText;
  value.text = TextFrom(begin);
  return true;
}

void KaIniParser::Store(const KaStr& key, const Value& value) {
  const char* s = section.c_str();
  const char* k = key.c_str();
  switch (value.kind) {
    case Value::kText:
      document.SetValue(s, k, value.text.c_str());
      break;
    case Value::kHex:
      document.SetUInt(s, k, value.hex, false);
      break;
    case Value::kInt:
      document.SetInt(s, k, value.integer, false);
      break;
    case Value::kFloat:
      document.SetFloat(s, k, value.real);
      break;
    case Value::kBool:
      document.SetBool(s, k, value.boolean);
      break;
  }
}

bool KaIniParser::Fail(const Mark& at, const char* message) {
  int32_t lineStart = at.offset;
  while (lineStart > 0 && !IsLineEnd(static_cast<uint8_t>(text[lineStart - 1]))) --lineStart;
  int32_t start = lineStart;
  while (at.offset - start > kExcerptLead) start += CharLength(start);
  int32_t count = 0;
  while (count < kExcerptBytes && start + count < length &&
         !IsLineEnd(static_cast<uint8_t>(text[start + count])))
    ++count;
  const int32_t caret = at.offset >= start && at.offset <= start + count ? at.offset - start : 0;

  error.Assign("处理INI '");
  error.Append(document.GetName());
  error.Append(kaFormatTemp("' 时出错。第 %d 行，位置：%d\n    ", at.line, at.column));
  error.Append(text + start, count);
  error.Append("\n    ");
  for (int32_t i = 0; i < caret; ++i) error.Append("-");
  error.Append("^\n");
  error.Append(message);
  return false;
}

}  // namespace ka_base
