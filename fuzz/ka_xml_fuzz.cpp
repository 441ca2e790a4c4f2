// Feeds arbitrary text to the XML parser, read with the encodings the engine's documents use. The
// first byte picks the encoding, the rest (up to a NUL) is the text. Every parse must end with a
// result, an error must be reported once with a sane excerpt, the document built must be well
// formed, and clearing it must give every node back to the pool.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ka_encoding_mgr.h"
#include "ka_xml.h"
#include "ka_xml_doc.h"
#include "ka_xml_node.h"
#include "ka_xml_parser.h"

namespace {

using ka_base::KaEncoding;
using ka_base::KaEncodingMgr;
using ka_base::KaXml;
using ka_base::KaXmlDoc;
using ka_base::KaXmlNode;
using ka_base::KaXmlParser;

void Check(bool condition) {
  if (!condition) std::abort();
}

// Checks what the parser reports and counts the elements it opens and completes.
class Checker : public KaXml {
 public:
  int errors = 0;
  int open = 0;

  void OnError(const char* docName, const char* message, int line, int column, const char* excerpt,
               int caret) override {
    KaXml::OnError(docName, message, line, column, excerpt, caret);
    ++errors;
    Check(message != nullptr && *message != 0 && excerpt != nullptr);
    Check(line >= 1 && column >= 0);
    const int length = static_cast<int>(std::strlen(excerpt));
    Check(length <= 30 && caret >= 0 && caret <= length && caret <= 20);
    Check(std::strchr(excerpt, '\n') == nullptr && std::strchr(excerpt, '\r') == nullptr);
  }
  void OnStartTag(const char* name) override {
    Check(std::strlen(name) < 128);
    ++open;
    Check(open <= KaXmlParser::kMaxDepth);
  }
  void OnEmptyTagEnd() override { --open; }
  void OnEndTag(const char*) override { --open; }
  void OnAttribute(const char* name, const char*) override { Check(std::strlen(name) < 256); }
  void OnText(const char* text) override { Check(*text != 0); }
};

KaEncoding* TextEncoding(uint8_t selector) {
  static KaEncodingMgr* const manager = [] {
    KaEncodingMgr* m = new KaEncodingMgr;  // lives for the whole run
    m->InitBuiltins();
    ka_base::kaSetEncodingMgr(m);
    ka_base::XmlStaticInit();
    return m;
  }();
  static const char* const names[] = {"ASCII", "GBK", "UTF-8", "CP950"};
  return manager->Find(names[selector % 4]);
}

// The depth of the deepest node; a parent's children all name it as their parent.
int Depth(const KaXmlNode* node) {
  int deepest = 0;
  for (const KaXmlNode* child = node->GetFirstChild(); child != nullptr; child = child->GetNextSibling()) {
    Check(child->GetParent() == node);
    if (child->IsTag()) {
      const int depth = Depth(child);
      if (depth > deepest) deepest = depth;
    } else {
      Check(child->GetFirstChild() == nullptr && *child->GetName() != 0);
    }
  }
  return deepest + 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  KaEncoding* encoding = TextEncoding(size > 0 ? data[0] : 0);
  const std::string text(reinterpret_cast<const char*>(data) + (size > 0 ? 1 : 0), size > 0 ? size - 1 : 0);

  Checker checker;
  const bool passed = checker.Parse(text.c_str(), 0, encoding);
  Check(checker.errors == (passed ? 0 : 1));
  static const char kReportStart[] = "处理XML '";
  Check(passed || std::strncmp(checker.GetErrorText().c_str(), kReportStart, sizeof kReportStart - 1) == 0);
  if (passed) Check(checker.open == 0);

  {
    KaXmlDoc doc;
    Check(doc.Parse(text.c_str(), 0, encoding) == passed);
    if (passed) Check(doc.GetCurrent() == nullptr);
    if (doc.GetRoot() != nullptr) Check(Depth(doc.GetRoot()) <= KaXmlParser::kMaxDepth);
  }
  Check(ka_base::XmlNodesInUse() == 0);
  return 0;
}
