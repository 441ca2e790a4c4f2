// KaXml: the handler of the engine's small XML parser (ka_xml_parser.h) and the base of the
// document that is built from its callbacks (KaXmlDoc, ka_xml_doc.h). The log configuration and
// the base's service requests read their XML through it.
//
// Contract:
//  - Texts are NUL-terminated and in the process's native encoding; the parser hands every
//    callback a text that lives only for the duration of the call.
//  - A parse stops at the first error: the parser calls OnError once and Parse answers false.
//    The base's OnError keeps the report as the error text (GetErrorText).
//  - Every other callback of the base does nothing, so a handler overrides only what it needs.
//  - An object is used by one thread at a time.
#pragma once
#include <cstdint>

#include "ka_str.h"
#include "ka_tokens.h"

namespace ka_base {

class KaEncoding;

class KaXml {
 public:
  KaXml();
  virtual ~KaXml();

  KaXml(const KaXml&) = delete;
  KaXml& operator=(const KaXml&) = delete;

  // The parser met an error: the document's name, the message, its line and column, an excerpt
  // of the line (null when there is none, as for a file that cannot be read) and the number of
  // excerpt bytes before the error. Replaces the error text with the report (see ka_xml.cpp).
  virtual void OnError(const char* docName, const char* message, int line, int column, const char* excerpt,
                       int caret);
  // A processing instruction or the declaration ended: its name, a space and its content.
  virtual void OnInstruction(const char* text);
  // A start tag's name was read; its attributes follow.
  virtual void OnStartTag(const char* name);
  // '>' closed the start tag; the element's content follows.
  virtual void OnStartTagEnd();
  // "/>" closed the element: it has no content and is complete.
  virtual void OnEmptyTagEnd();
  // An attribute of the start tag being read.
  virtual void OnAttribute(const char* name, const char* value);
  // The end tag of the element being read; it is complete.
  virtual void OnEndTag(const char* name);
  // Text inside an element, entities decoded, leading and trailing blanks dropped, never empty.
  virtual void OnText(const char* text);
  // A comment was skipped. Its text is not collected: the handler hears an empty text.
  virtual void OnComment(const char* text);

  // Parses text (null reads as the empty text) with this object as the handler, reading
  // multi-byte characters of attribute values in encoding (null: the default encoding). reserved
  // means nothing. Keeps and answers the result.
  bool Parse(const char* text, int32_t reserved = 0, KaEncoding* encoding = nullptr);

  // Reads the named file through the base's file system (kaGetBaseFileSystem) as text: a
  // byte-order mark picks the encoding, else encoding, else the file system's default. With a
  // lookup, expands the text's "$L:name$" tokens with lookup and prefix (a text whose expansion
  // fails stays as it is). Then the file name becomes the document name and the text is parsed
  // with parseEncoding. A file that cannot be opened or read is reported through OnError
  // ("打开文件失败。" / "读取文件失败。", line and column 0, no excerpt) and answers false.
  bool LoadFile(const char* name, KaEncoding* encoding = nullptr, KaLocalizeLookup lookup = nullptr,
                const char* prefix = nullptr, KaEncoding* parseEncoding = nullptr);

  // The name the error reports give the document.
  const KaStr& GetDocName() const { return m_docName; }
  void SetDocName(const char* name) { m_docName = name; }
  // The last error report, empty before the first.
  const KaStr& GetErrorText() const { return m_errorText; }
  // The result of the last parse (false before the first).
  bool GetResult() const { return m_result != 0; }

 private:
  KaStr m_docName;
  KaStr m_errorText;
  uint8_t m_result;
};

}  // namespace ka_base
