#include "ka_xml.h"

#include <cstdint>

#include "ka_archive.h"
#include "ka_file.h"
#include "ka_format.h"
#include "ka_memory.h"
#include "ka_xml_parser.h"

namespace ka_base {

namespace {

// A caret line longer than this many dashes is cut to kCaretCut.
constexpr int kCaretLimit = 99;
constexpr int kCaretCut = 10;

// A text buffer from the tracked heap, given back when it goes out of scope.
class HeapText {
 public:
  // size bytes; none (null) when the size is beyond what the heap serves or no memory is left.
  explicit HeapText(int64_t size)
      : m_text(size > 0 && size <= UINT32_MAX ? static_cast<char*>(KA_MALLOC(static_cast<uint32_t>(size)))
                                              : nullptr) {}
  ~HeapText() { KA_FREE(m_text); }
  HeapText(const HeapText&) = delete;
  HeapText& operator=(const HeapText&) = delete;

  char* Get() const { return m_text; }

 private:
  char* m_text;
};

}  // namespace

KaXml::KaXml() : m_result(0) {}

KaXml::~KaXml() = default;

// The report reads:
//   处理XML '<name>' 时出错。第 <line> 行，位置：<column>
//       <excerpt>
//       ----^
//   <message>
// the excerpt and caret lines only when there is an excerpt.
void KaXml::OnError(const char* docName, const char* message, int line, int column, const char* excerpt,
                    int caret) {
  m_errorText = "处理XML '";
  m_errorText.Append(docName);
  m_errorText.Append(kaFormatTemp("' 时出错。第 %d 行，位置：%d\n    ", line, column));
  if (excerpt != nullptr) {
    m_errorText.Append(excerpt);
    m_errorText.Append("\n    ");
    const int dashes = caret >= kCaretLimit ? kCaretCut : caret;
    for (int i = 0; i < dashes; ++i) m_errorText.Append("-");
    m_errorText.Append("^\n");
  }
  m_errorText.Append(message);
}

void KaXml::OnInstruction(const char*) {}
void KaXml::OnStartTag(const char*) {}
void KaXml::OnStartTagEnd() {}
void KaXml::OnEmptyTagEnd() {}
void KaXml::OnAttribute(const char*, const char*) {}
void KaXml::OnEndTag(const char*) {}
void KaXml::OnText(const char*) {}
void KaXml::OnComment(const char*) {}

bool KaXml::Parse(const char* text, int32_t, KaEncoding* encoding) {
  KaXmlParser parser(*this, encoding);
  m_result = parser.Parse(text) ? 1 : 0;
  return m_result != 0;
}

bool KaXml::LoadFile(const char* name, KaEncoding* encoding, KaLocalizeLookup lookup, const char* prefix,
                     KaEncoding* parseEncoding) {
  KaFile* fileSystem = kaGetBaseFileSystem();
  KaArchive* archive = fileSystem != nullptr ? fileSystem->OpenText(name, 0, encoding) : nullptr;
  if (archive == nullptr) {
    OnError(name, "打开文件失败。", 0, 0, nullptr, 0);
    return false;
  }
  // Room for four native bytes for each byte of the file, whatever its encoding, and the
  // terminator (the text reader's size counts it). Computed wide: a length near the 32-bit limit
  // must not wrap into a small buffer.
  const int64_t length = archive->GetLength();
  const int64_t room = 4 * length;
  HeapText text(length >= 0 && room + 4 <= INT32_MAX ? room + 4 : 0);
  const bool read = text.Get() != nullptr && archive->ReadText(text.Get(), static_cast<int32_t>(room + 1));
  fileSystem->ReleaseArchive(archive);
  if (!read) {
    OnError(name, "读取文件失败。", 0, 0, nullptr, 0);
    return false;
  }

  SetDocName(name);
  if (lookup != nullptr) {
    const int expanded = ExpandLocalizedTokens(text.Get(), nullptr, 0, lookup, prefix);
    // The result and its terminator must fit the expander's int size as well as the heap.
    if (expanded > 0 && expanded < INT32_MAX) {
      HeapText output(static_cast<int64_t>(expanded) + 1);
      if (output.Get() != nullptr &&
          ExpandLocalizedTokens(text.Get(), output.Get(), expanded + 1, lookup, prefix) == expanded) {
        return Parse(output.Get(), 0, parseEncoding);
      }
    }
  }
  return Parse(text.Get(), 0, parseEncoding);
}

}  // namespace ka_base
