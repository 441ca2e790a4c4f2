#include "ka_xml_parser.h"

#include <climits>
#include <cstdio>
#include <cstring>

#include "ka_encoding.h"
#include "ka_encoding_mgr.h"
#include "ka_memory.h"
#include "ka_xml.h"

namespace ka_base {

namespace {

// The reports the parser gives, worded as the engine's tools have always shown them.
const char kNameStart[] = "名称以无效字符开头。";
const char kNameChar[] = "名称包含无效字符。";
const char kNoBlankHere[] = "该位置上不允许有空白。";
const char kCharNotClosed[] = "编码文字未关闭。";
const char kStringNotClosed[] = "字符串文字未关闭。";
const char kValueNotQuoted[] = "属性值必须包含在引号中。";
const char kInstructionNotClosed[] = "处理指令未关闭。";
const char kEndTagMismatch[] = "结束标记 '%s' 与开始标记 '%s' 不匹配。";
const char kEndTagNameLength[] = "结束标记的名字长度必须小于128。";
const char kCommentNotClosed[] = "注释未关闭。";
const char kCommentSyntax[] = "注释中存在语法错误。";
const char kEndTagNotClosed[] = "End 元素缺少 '>' 字符。";
const char kEndTagExtra[] = "结束标记中不能包含除名称外的其他字符。";
const char kElementNotClosed[] = "元素未关闭。";
const char kMarkupNotClosed[] = "声明未关闭。";
const char kExpectedTagEnd[] = "该位置上应有字符 '>'。";
const char kExpectedString[] = "应有一个字符串文字, 但找不到左引号。";
const char kAttributeNameLength[] = "属性名的长度必须小于256。";
const char kMissingEquals[] = "在属性和属性值之间缺少等号。";
const char kTagNameLength[] = "标记的名字长度必须小于128。";
const char kUnknown[] = "未知错误。";
const char kTopLevelText[] = "XML 文档的顶层无效。";
const char kTopLevelEndTag[] = "该位置上不应存在结束标记。";
const char kSecondRoot[] = "XML 文档只能有一个顶层元素。";
const char kRootTagNotClosed[] = "声明未结束。";
// Beyond the parser's classic reports: nesting deeper than kMaxDepth, and a token that outgrows
// the memory the heap will give.
const char kTooDeep[] = "元素的嵌套层数不能超过%d。";
const char kOutOfMemory[] = "内存不足。";

static_assert(KaXmlParser::kTagNameLimit == 128 && KaXmlParser::kAttributeNameLimit == 256,
              "the length reports name the limits");

constexpr int kEnd = -1;

// The excerpt of an error report starts at most this many bytes before the error...
constexpr int64_t kExcerptLead = 20;
// ...and holds at most this many bytes.
constexpr int kExcerptSize = 30;

bool IsBlank(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool IsLetter(int c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
// '_', '`', '{', '|', '}', '~' and DEL count as letters; bytes from 128 up, '-', '.' and ':' are
// not name characters at all.
bool IsNameStart(int c) { return IsLetter(c) || (c >= 95 && c <= 127); }
bool IsNameChar(int c) { return IsNameStart(c) || (c >= '0' && c <= '9'); }
bool IsNameEnd(int c) { return IsBlank(c) || c == '<' || c == '>' || c == '/' || c == '?' || c == '='; }
// A byte that begins a value written without quotes, as opposed to markup or the wrong quote.
bool IsBareValueStart(int c) { return c != '\'' && !IsNameEnd(c); }

int ClampToInt(int64_t n) { return n > INT_MAX ? INT_MAX : static_cast<int>(n); }

}  // namespace

KaXmlParser::KaXmlParser(KaXml& handler, KaEncoding* encoding)
    : m_handler(handler), m_encoding(encoding != nullptr ? encoding : kaGetDefaultEncoding()) {}

KaXmlParser::~KaXmlParser() {
  if (m_token != m_inlineToken) KA_FREE(m_token);
}

// ---- Characters ----

// The next byte (kEnd at the end of the text), or the held one again. The end is not a byte: the
// position stays on the last byte of the text.
int KaXmlParser::Next() {
  if (m_held) {
    m_held = false;
    return m_char;
  }
  const unsigned char c = static_cast<unsigned char>(*m_cursor);
  if (c == 0) {
    m_char = kEnd;
    return kEnd;
  }
  m_charPos = m_cursor++;
  m_char = c;
  if (c == '\n') {
    ++m_line;
    m_column = 0;
  } else if (c == '\r') {
    m_column = 0;
  } else {
    ++m_column;
  }
  return c;
}

int KaXmlParser::SkipBlanks() {
  int c;
  do c = Next();
  while (IsBlank(c));
  return c;
}

// Called on a '&': reads an entity that follows and answers its character, else answers '&' and
// reads nothing more, so that an ampersand of any other kind stays in the text as it is.
int KaXmlParser::DecodeEntity() {
  static const struct {
    const char* name;
    char c;
  } kEntities[] = {{"lt;", '<'}, {"gt;", '>'}, {"amp;", '&'}, {"quot;", '"'}, {"apos;", '\''}};
  for (const auto& entity : kEntities) {
    const size_t length = std::strlen(entity.name);
    if (std::strncmp(m_cursor, entity.name, length) != 0) continue;
    for (size_t i = 0; i < length; ++i) Next();
    return entity.c;
  }
  return '&';
}

// ---- The token buffer ----

void KaXmlParser::ClearToken() {
  m_tokenLength = 0;
  m_token[0] = 0;
}

bool KaXmlParser::Put(char c) {
  // Room for c and the terminator.
  if (m_tokenLength + 2 > m_tokenCapacity && !GrowToken()) return false;
  m_token[m_tokenLength++] = c;
  m_token[m_tokenLength] = 0;
  return true;
}

// Moves the token to a heap buffer of 8,192 bytes, or a heap buffer to one 4,096 bytes larger.
bool KaXmlParser::GrowToken() {
  const int64_t capacity = m_token == m_inlineToken ? kFirstHeapTokenSize : m_tokenCapacity + kTokenGrowth;
  char* grown =
      capacity <= UINT32_MAX ? static_cast<char*>(KA_MALLOC(static_cast<uint32_t>(capacity))) : nullptr;
  if (grown == nullptr) {
    Fail(kOutOfMemory);
    return false;
  }
  std::memcpy(grown, m_token, static_cast<size_t>(m_tokenLength + 1));
  if (m_token != m_inlineToken) KA_FREE(m_token);
  m_token = grown;
  m_tokenCapacity = capacity;
  return true;
}

// ---- Tokens ----

KaXmlParser::Token KaXmlParser::NextToken() {
  ClearToken();
  if (m_mode == Mode::kStartTag) return ReadStartTagToken();
  const int c = Next();
  if (c == kEnd) return Token::kEnd;
  if (c == '<') {
    m_tokenLine = m_line;
    m_tokenColumn = m_column;
    m_tokenPos = m_charPos;
    return ReadMarkup();
  }
  Hold();
  return ReadContentText();
}

// Text up to the next '<' or the end, entities decoded, without leading and trailing blanks.
KaXmlParser::Token KaXmlParser::ReadContentText() {
  for (int c; (c = Next()) != kEnd;) {
    if (c == '<') {
      Hold();
      break;
    }
    if (m_tokenLength == 0 && IsBlank(c)) continue;
    if (c == '&') c = DecodeEntity();
    if (!Put(static_cast<char>(c))) return Token::kError;
  }
  while (m_tokenLength > 0 && IsBlank(static_cast<unsigned char>(m_token[m_tokenLength - 1]))) {
    m_token[--m_tokenLength] = 0;
  }
  return m_tokenLength == 0 ? Token::kBlankText : Token::kText;
}

// What follows a '<' in content.
KaXmlParser::Token KaXmlParser::ReadMarkup() {
  const int c = Next();
  switch (c) {
    case kEnd:
      return Fail(kMarkupNotClosed);
    case '!':
      return ReadComment();
    case '/':
      return ReadEndTag();
    case '?':
      return ReadInstruction();
    default:
      Hold();
      if (!ReadName(kMarkupNotClosed)) return Token::kError;
      m_mode = Mode::kStartTag;
      return Token::kStartTag;
  }
}

// "<!--" up to the next "-->". The text is skipped, not collected.
KaXmlParser::Token KaXmlParser::ReadComment() {
  if (Next() != '-' || Next() != '-') return Fail(kCommentSyntax);
  int dashes = 0;
  for (;;) {
    const int c = Next();
    if (c == kEnd) {
      Report(kCommentNotClosed, m_tokenLine, m_tokenColumn, m_tokenPos);
      return Token::kError;
    }
    if (c == '>' && dashes >= 2) return Token::kComment;
    dashes = c == '-' ? dashes + 1 : 0;
  }
}

// "</", a name, optional blanks and '>'.
KaXmlParser::Token KaXmlParser::ReadEndTag() {
  if (!ReadName(kEndTagNotClosed)) return Token::kError;
  const int c = SkipBlanks();
  if (c == kEnd) return Fail(kEndTagNotClosed);
  if (c != '>') return Fail(kEndTagExtra);
  return Token::kEndTag;
}

// "<?", a name, blanks, and everything up to "?>": the token is the name, a space and that
// content. A '?' that is not followed by '>' is dropped; the character after it is read as usual.
KaXmlParser::Token KaXmlParser::ReadInstruction() {
  if (!ReadName(kInstructionNotClosed)) return Token::kError;
  // The declaration's name is "xml"; a leading part of it ("x", "xm") counts as well.
  const bool declaration = m_tokenLength <= 3 && std::strncmp(m_token, "xml", m_tokenLength) == 0;
  if (!Put(' ')) return Token::kError;
  // The blanks after the name only separate it from the content; the token's one space stands
  // for them.
  SkipBlanks();
  Hold();
  for (;;) {
    const int c = Next();
    if (c == kEnd || c == '<' || c == '>') return Fail(kInstructionNotClosed);
    if (c == '?') {
      if (Next() == '>') return declaration ? Token::kDeclaration : Token::kInstruction;
      Hold();
      continue;
    }
    if (!Put(static_cast<char>(c))) return Token::kError;
  }
}

// Inside a start tag: '>', "/>", '=', a quoted string or a name. The end of the text is a token
// here, which the element parser reports as an element that is not closed.
KaXmlParser::Token KaXmlParser::ReadStartTagToken() {
  const int c = SkipBlanks();
  switch (c) {
    case kEnd:
      return Token::kEnd;
    case '>':
      m_mode = Mode::kContent;
      return Token::kTagEnd;
    case '/': {
      const int after = Next();
      if (after == '>') {
        m_mode = Mode::kContent;
        return Token::kEmptyTagEnd;
      }
      if (after == kEnd) return Token::kEnd;
      return Fail(IsBlank(after) ? kNoBlankHere : kExpectedTagEnd);
    }
    case '=':
      return Token::kEquals;
    case '"':
      return ReadString();
    default:
      Hold();
      return ReadName(nullptr) ? Token::kName : Token::kError;
  }
}

// An attribute's value after its '=': blanks, then a quoted string.
KaXmlParser::Token KaXmlParser::NextValue() {
  ClearToken();
  const int c = SkipBlanks();
  if (c == kEnd) return Token::kEnd;
  if (c == '"') return ReadString();
  return Fail(IsBareValueStart(c) ? kValueNotQuoted : kExpectedString);
}

// The rest of a quoted string after its opening quote. Two quotes stand for one; entities are
// decoded; a multi-byte character is taken whole, so that none of its bytes can end the string.
KaXmlParser::Token KaXmlParser::ReadString() {
  for (;;) {
    int c = Next();
    if (c == kEnd) return Fail(kStringNotClosed);
    int32_t bytes = 1;
    if (c == '"') {
      if (Next() != '"') {
        Hold();
        return Token::kString;
      }
    } else if (c == '&') {
      c = DecodeEntity();
    } else if (m_encoding != nullptr && m_encoding->IsLeadByte(static_cast<uint8_t>(c))) {
      int32_t available = 1;
      while (available < 4 && m_charPos[available] != 0) ++available;
      uint32_t packed = 0;
      const int32_t used = m_encoding->DecodeChar(m_charPos, available, packed);
      if (used == 0 && available < 4) {
        // The character needs more bytes than the text has left.
        while (Next() != kEnd) {
        }
        return Fail(kCharNotClosed);
      }
      // A sequence that does not decode is read byte by byte.
      if (used > 1) bytes = used;
    }
    if (!Put(static_cast<char>(c))) return Token::kError;
    for (int32_t i = 1; i < bytes; ++i) {
      if (!Put(static_cast<char>(Next()))) return Token::kError;
    }
  }
}

// A name into the token buffer. It must start with a name-start character and ends before a
// blank, '<', '>', '/', '?', '=' or the end of the text; the end right at its start is reported
// with endMessage (it cannot occur where endMessage is null).
bool KaXmlParser::ReadName(const char* endMessage) {
  int c = Next();
  if (c == kEnd) {
    Fail(endMessage != nullptr ? endMessage : kNameStart);
    return false;
  }
  if (IsBlank(c)) {
    Fail(kNoBlankHere);
    return false;
  }
  if (!IsNameStart(c)) {
    Fail(kNameStart);
    return false;
  }
  do {
    if (!Put(static_cast<char>(c))) return false;
    c = Next();
    if (c == kEnd) return true;
    if (IsNameEnd(c)) {
      Hold();
      return true;
    }
  } while (IsNameChar(c));
  Fail(kNameChar);
  return false;
}

// ---- The document ----

bool KaXmlParser::Parse(const char* text) {
  m_text = m_cursor = m_charPos = m_tokenPos = text != nullptr ? text : "";
  bool haveRoot = false;
  for (;;) {
    switch (NextToken()) {
      case Token::kError:
        return false;
      case Token::kEnd:
        return true;
      case Token::kDeclaration:
      case Token::kInstruction:
        m_handler.OnInstruction(m_token);
        break;
      case Token::kComment:
        m_handler.OnComment("");
        break;
      case Token::kBlankText:
        break;
      case Token::kText:
        Fail(kTopLevelText);
        return false;
      case Token::kEndTag:
        Fail(kTopLevelEndTag);
        return false;
      case Token::kStartTag:
        if (haveRoot) {
          Fail(kSecondRoot);
          return false;
        }
        haveRoot = true;
        if (!ParseElement(1)) return false;
        break;
      default:
        Fail(kUnknown);
        return false;
    }
  }
}

// The element whose start tag's name was just read, at that depth (the root at 1).
bool KaXmlParser::ParseElement(int depth) {
  if (depth > kMaxDepth) {
    char message[64];
    std::snprintf(message, sizeof message, kTooDeep, kMaxDepth);
    Fail(message);
    return false;
  }
  if (m_tokenLength >= kTagNameLimit) {
    Fail(kTagNameLength);
    return false;
  }
  // Kept for the end tag; the token buffer serves the tokens in between.
  char name[kTagNameLimit];
  std::memcpy(name, m_token, static_cast<size_t>(m_tokenLength + 1));
  m_handler.OnStartTag(name);
  bool empty = false;
  if (!ParseAttributes(depth, empty)) return false;
  if (empty) return true;
  return ParseContent(name, depth);
}

// The attributes up to '>' or "/>" (then empty is set).
bool KaXmlParser::ParseAttributes(int depth, bool& empty) {
  // The root's start tag is where a document that was cut short most often ends.
  const char* const endMessage = depth == 1 ? kRootTagNotClosed : kElementNotClosed;
  for (;;) {
    switch (NotAtEnd(NextToken(), endMessage)) {
      case Token::kError:
        return false;
      case Token::kTagEnd:
        m_handler.OnStartTagEnd();
        return true;
      case Token::kEmptyTagEnd:
        m_handler.OnEmptyTagEnd();
        empty = true;
        return true;
      case Token::kName:
        break;
      default:
        Fail(kNameStart);
        return false;
    }
    if (m_tokenLength >= kAttributeNameLimit) {
      Fail(kAttributeNameLength);
      return false;
    }
    std::memcpy(m_attributeName, m_token, static_cast<size_t>(m_tokenLength + 1));
    const Token equals = NotAtEnd(NextToken(), endMessage);
    if (equals == Token::kError) return false;
    if (equals != Token::kEquals) {
      Fail(kMissingEquals);
      return false;
    }
    if (NotAtEnd(NextValue(), endMessage) == Token::kError) return false;
    m_handler.OnAttribute(m_attributeName, m_token);
  }
}

// The element's content up to its end tag.
bool KaXmlParser::ParseContent(const char* name, int depth) {
  for (;;) {
    switch (NotAtEnd(NextToken(), kElementNotClosed)) {
      case Token::kError:
        return false;
      case Token::kText:
        m_handler.OnText(m_token);
        break;
      case Token::kBlankText:
        break;
      case Token::kInstruction:
        m_handler.OnInstruction(m_token);
        break;
      case Token::kComment:
        m_handler.OnComment("");
        break;
      case Token::kStartTag:
        if (!ParseElement(depth + 1)) return false;
        break;
      case Token::kEndTag:
        if (m_tokenLength >= kTagNameLimit) {
          Fail(kEndTagNameLength);
          return false;
        }
        if (std::strcmp(m_token, name) != 0) {
          char message[sizeof kEndTagMismatch + 2 * kTagNameLimit];
          std::snprintf(message, sizeof message, kEndTagMismatch, m_token, name);
          Fail(message);
          return false;
        }
        m_handler.OnEndTag(m_token);
        return true;
      default:
        // A declaration belongs before the root, never inside an element.
        Fail(kUnknown);
        return false;
    }
  }
}

// ---- Errors ----

KaXmlParser::Token KaXmlParser::Fail(const char* message) {
  Report(message, m_line, m_column, m_charPos);
  return Token::kError;
}

KaXmlParser::Token KaXmlParser::NotAtEnd(Token token, const char* endMessage) {
  return token == Token::kEnd ? Fail(endMessage) : token;
}

// The bytes of the character at p that an excerpt copies whole.
int KaXmlParser::CharLength(const char* p, const char* end) const {
  if (m_encoding == nullptr) return 1;
  const int64_t length = EncodingCharLength(*m_encoding, p, end);
  return length < 1 ? 1 : length > end - p ? static_cast<int>(end - p) : static_cast<int>(length);
}

// Reports the error at position (a byte of the text) with an excerpt of its line: from the line's
// start, moved on by whole characters until it starts at most 20 bytes before the error, at most
// 30 bytes, up to the line's end.
void KaXmlParser::Report(const char* message, int64_t line, int64_t column, const char* position) {
  const char* start = position;
  while (start > m_text && start[-1] != '\n' && start[-1] != '\r') --start;
  const char* const end = position + std::strlen(position);
  while (position - start > kExcerptLead) start += CharLength(start, end);

  char excerpt[kExcerptSize + 1];
  int length = 0;
  for (const char* p = start; p < end;) {
    const int n = CharLength(p, end);
    if (length + n > kExcerptSize || std::memchr(p, '\n', n) != nullptr ||
        std::memchr(p, '\r', n) != nullptr) {
      break;
    }
    std::memcpy(excerpt + length, p, static_cast<size_t>(n));
    length += n;
    p += n;
  }
  excerpt[length] = 0;
  const int64_t before = position - start;
  const int caret = before <= length ? static_cast<int>(before) : 0;
  m_handler.OnError(m_handler.GetDocName().c_str(), message, ClampToInt(line), ClampToInt(column), excerpt,
                    caret);
}

}  // namespace ka_base
