// KaXmlParser: the engine's small XML parser, a pull tokenizer under a recursive element parser.
// It reads elements, attributes with double-quoted values, text, processing instructions (the
// declaration among them), comments and the entities lt, gt, amp, quot and apos, tells a KaXml
// handler what it reads, and stops at the first error, which it reports with its line, column and
// an excerpt of the line.
//
// Contract:
//  - The text is NUL-terminated native text; one parser reads one text once.
//  - Positions: line 1, column 1 before the first byte. LF starts the next line at column 0, CR
//    sets the column to 0, every other byte raises it, so the first byte of the text is column 2
//    and the first of every later line column 1. An error stands at the last byte read when it was
//    found (the comment's '<' for an unclosed comment); at the end of the text that is the last
//    byte of the text.
//  - Elements nest at most kMaxDepth deep; a deeper one is an error, so the parser's recursion
//    stays bounded whatever the text.
#pragma once
#include <cstdint>

namespace ka_base {

class KaEncoding;
class KaXml;

class KaXmlParser {
 public:
  // Deepest nesting of elements, the root being at depth 1.
  static constexpr int kMaxDepth = 256;
  // A tag's name (start or end) must be shorter than this.
  static constexpr int kTagNameLimit = 128;
  // An attribute's name must be shorter than this.
  static constexpr int kAttributeNameLimit = 256;

  // encoding tells the multi-byte characters of attribute values; null takes the default
  // encoding, and without one every byte is a character.
  KaXmlParser(KaXml& handler, KaEncoding* encoding);
  ~KaXmlParser();

  KaXmlParser(const KaXmlParser&) = delete;
  KaXmlParser& operator=(const KaXmlParser&) = delete;

  // Reads the text to its end; true when it ends without an error, which includes a text without
  // any element.
  bool Parse(const char* text);

 private:
  enum class Token {
    kError,  // reported already
    kEnd,
    kText,
    kBlankText,
    kComment,
    kDeclaration,
    kInstruction,
    kStartTag,
    kEndTag,
    kTagEnd,       // '>'
    kEmptyTagEnd,  // "/>"
    kEquals,
    kString,
    kName,
  };
  enum class Mode { kContent, kStartTag };

  // Characters.
  int Next();
  void Hold() { m_held = true; }
  int SkipBlanks();
  int DecodeEntity();

  // The token buffer.
  void ClearToken();
  bool Put(char c);
  bool GrowToken();

  // Tokens.
  Token NextToken();
  Token NextValue();
  Token ReadContentText();
  Token ReadMarkup();
  Token ReadComment();
  Token ReadEndTag();
  Token ReadInstruction();
  Token ReadStartTagToken();
  Token ReadString();
  bool ReadName(const char* endMessage);

  // The document.
  bool ParseElement(int depth);
  bool ParseAttributes(int depth, bool& empty);
  bool ParseContent(const char* name, int depth);

  // Errors.
  Token Fail(const char* message);
  // The token, or the end of the text reported with endMessage where more must follow.
  Token NotAtEnd(Token token, const char* endMessage);
  void Report(const char* message, int64_t line, int64_t column, const char* position);
  int CharLength(const char* p, const char* end) const;

  KaXml& m_handler;
  KaEncoding* m_encoding;

  const char* m_text = nullptr;
  const char* m_cursor = nullptr;   // the next byte to read
  const char* m_charPos = nullptr;  // where the current character stands
  int m_char = 0;
  bool m_held = false;
  Mode m_mode = Mode::kContent;

  // Where the markup token being read started (its '<').
  int64_t m_tokenLine = 0;
  int64_t m_tokenColumn = 0;
  const char* m_tokenPos = nullptr;

  // Most tokens fit the parser's own buffer; a longer one moves to the heap.
  static constexpr int64_t kInlineTokenSize = 4096;
  static constexpr int64_t kFirstHeapTokenSize = 8192;
  static constexpr int64_t kTokenGrowth = 4096;
  char m_inlineToken[kInlineTokenSize];
  char* m_token = m_inlineToken;
  int64_t m_tokenCapacity = kInlineTokenSize;
  int64_t m_tokenLength = 0;

  char m_attributeName[kAttributeNameLimit];

  int64_t m_line = 1;
  int64_t m_column = 1;
};

}  // namespace ka_base
