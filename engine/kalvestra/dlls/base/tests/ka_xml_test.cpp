/*
 * Tests the XML reader from the parser's callbacks up to whole files. Parser tests feed text to a
 * recorder and compare the entire sequence of callbacks, or the message, place and excerpt of the
 * error. Document tests let the same callbacks build a tree whose nodes come from one process-wide
 * pool. The fixture sets up the encoding manager and that pool before each test, and at the end
 * demands that all nodes have been returned, so a test that shuts the pool down must start it
 * again. File tests add a scratch folder and a file system on top.
 */
#include "ka_xml.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "ka_encoding_mgr.h"
#include "ka_file.h"
#include "ka_file_ansi.h"
#include "ka_log.h"
#include "ka_log_recording_output.h"
#include "ka_scratch_folder.h"
#include "ka_xml_doc.h"
#include "ka_xml_node.h"
#include "ka_xml_parser.h"

namespace ka_base {
namespace {

// Writes down every callback, one line each, so a test compares the whole conversation at once.
class Recorder : public KaXml {
 public:
  std::string events;
  std::string message;
  int line = -1;
  int column = -1;
  std::string excerpt;
  int caret = -1;

  void OnError(const char* docName, const char* text, int errorLine, int errorColumn, const char* part,
               int caretColumn) override {
    // The base class composes the report that GetErrorText returns; without this call the recorder
    // would have the parts but no report.
    KaXml::OnError(docName, text, errorLine, errorColumn, part, caretColumn);
    message = text;
    line = errorLine;
    column = errorColumn;
    // A null part means there is no excerpt, and a std::string must not be assigned from null.
    excerpt = part != nullptr ? part : "(none)";
    caret = caretColumn;
  }
  void OnInstruction(const char* text) override { Add("pi", text); }
  void OnStartTag(const char* name) override { Add("start", name); }
  void OnStartTagEnd() override { Add(">"); }
  void OnEmptyTagEnd() override { Add("/>"); }
  void OnAttribute(const char* name, const char* value) override {
    Add("attr", std::string(name) + "=" + value);
  }
  void OnEndTag(const char* name) override { Add("end", name); }
  void OnText(const char* text) override { Add("text", text); }
  // A comment that has words is still expected as a bare "comment " in the tables below, so the
  // text arriving here is empty.
  void OnComment(const char* text) override { Add("comment", text); }

 private:
  // Adds one callback as its word, then its text in brackets unless empty, then a blank. An
  // element a with attribute b=1 that closes itself reads "start[a] attr[b=1] /> ".
  void Add(const char* what, const std::string& text = "") {
    events += what;
    if (!text.empty()) events += "[" + text + "]";
    events += " ";
  }
};

class XmlTest : public ::testing::Test {
 protected:
  // A failed assertion here keeps the test body from running, so the tests may use gbk and utf8
  // without checking them.
  void SetUp() override {
    ASSERT_TRUE(manager.InitBuiltins());
    kaSetEncodingMgr(&manager);
    gbk = manager.Find("GBK");
    utf8 = manager.Find("UTF-8");
    XmlStaticInit();
  }
  void TearDown() override {
    // Must be read before the shutdown, since the count is 0 once the pool is gone and a leak
    // would go unseen.
    EXPECT_EQ(XmlNodesInUse(), 0) << "every node went back to the pool";
    XmlStaticShutdown();
    // Withdrawn before the manager is deleted, so that the global pointer does not outlast it.
    kaSetEncodingMgr(nullptr);
    manager.Clear();
    delete &manager;
  }

  // Held by reference: its destructor may throw, which a fixture's destructor must not.
  KaEncodingMgr& manager = *new KaEncodingMgr;
  KaEncoding* gbk = nullptr;
  KaEncoding* utf8 = nullptr;
};

// n must not be negative: the cast would turn it into a huge length.
std::string Repeat(char c, int n) { return std::string(static_cast<size_t>(n), c); }
// Writes all start tags and then all end tags, 3 and 4 bytes each, so depth 2 gives 14 bytes. It
// loops, which lets the depth go to hundreds of thousands.
std::string Nested(int depth) {
  std::string text;
  for (int i = 0; i < depth; ++i) text += "<a>";
  for (int i = 0; i < depth; ++i) text += "</a>";
  return text;
}

// ---- Documents that pass ----

TEST_F(XmlTest, DocumentsThatPassTellTheirParts) {
  struct Case {
    std::string text;
    std::string events;
  };
  // A document needs no root element: empty text, or blanks and comments alone, pass. Each
  // expected string ends in a blank because the recorder puts one after every callback.
  const Case cases[] = {
      {"", ""},
      {" \r\n\t<!-- only a comment --> ", "comment "},
      {"<?xml version=\"1.0\"?><a b=\"1\">x</a>",
       "pi[xml version=\"1.0\"] start[a] attr[b=1] > text[x] end[a] "},
      {"<a/>", "start[a] /> "},
      {"<a\tb = \"1\"\nc=\"\"/>", "start[a] attr[b=1] attr[c=] /> "},
      {"<r><a></a><b x=\"y\"/>  <c>t</c></r>",
       "start[r] > start[a] > end[a] start[b] attr[x=y] /> start[c] > text[t] end[c] end[r] "},
      // Text loses its outer blanks; blank text between elements is no text at all.
      {"<a>\n  two  words \r\n</a>", "start[a] > text[two  words] end[a] "},
      {"<a> x <b/> y </a>", "start[a] > text[x] start[b] /> text[y] end[a] "},
      // The five entities; any other ampersand stays as it is.
      {"<a>&lt;&gt;&amp;&quot;&apos;</a>", "start[a] > text[<>&\"'] end[a] "},
      {"<a>&lt;&zzz; & &amp</a>", "start[a] > text[<&zzz; & &amp] end[a] "},
      {"<a v=\"&lt;x&gt; &amp;&zzz;\"/>", "start[a] attr[v=<x> &&zzz;] /> "},
      // Two quotes stand for one; '>' and a single quote are ordinary inside a value.
      {"<a v=\"say \"\"hi\"\"\" w=\"'>'\"/>", "start[a] attr[v=say \"hi\"] attr[w='>'] /> "},
      // Names: letters, digits, bytes 95 to 127.
      {"<_x1 `{|}~=\"\"/>", "start[_x1] attr[`{|}~=] /> "},
      // Instructions and comments anywhere; a '?' not before '>' is dropped.
      {"<?pi a?b?><a><?go \t y=1 ?><!-- - -- --->z</a><!---->",
       "pi[pi ab] start[a] > pi[go y=1 ] comment text[z] end[a] comment "},
      {"<?xml?><?xm v?><?xmlx?>", "pi[xml ] pi[xm v] pi[xmlx ] "},
      {"<a></a >", "start[a] > end[a] "},
      // Names one byte below their limits.
      {"<" + Repeat('n', 127) + "></" + Repeat('n', 127) + ">",
       "start[" + Repeat('n', 127) + "] > end[" + Repeat('n', 127) + "] "},
      {"<a " + Repeat('v', 255) + "=\"1\"/>", "start[a] attr[" + Repeat('v', 255) + "=1] /> "},
  };
  for (const Case& c : cases) {
    // A new recorder for each row, as events are appended and would otherwise run on from the row
    // before.
    Recorder xml;
    EXPECT_TRUE(xml.Parse(c.text.c_str(), 0, gbk)) << c.text << "\n" << xml.GetErrorText().c_str();
    EXPECT_TRUE(xml.GetResult());
    EXPECT_EQ(xml.events, c.events) << c.text;
  }
}

TEST_F(XmlTest, LongTokensAreReadWhole) {
  // Past the parser's own buffer, and past several growths of the heap buffer.
  for (int length : {4094, 4095, 5000, 8192, 20000}) {
    const std::string text = Repeat('t', length);
    const std::string value = Repeat('v', length);
    const std::string content = Repeat('c', length);
    Recorder xml;
    // One length is tried on three kinds of token: instruction, attribute value and text. The
    // instruction's text also contains "pi ", so it is three bytes longer than the other two.
    ASSERT_TRUE(xml.Parse(("<?pi " + content + "?><a v=\"" + value + "\">" + text + "</a>").c_str()));
    EXPECT_EQ(xml.events,
              "pi[pi " + content + "] start[a] attr[v=" + value + "] > text[" + text + "] end[a] ")
        << length;
  }
  Recorder xml;
  EXPECT_FALSE(xml.Parse(("<a>" + Repeat('t', 5000) + "&").c_str()));
  EXPECT_EQ(xml.message, "元素未关闭。");
  // The tag's 3 bytes, 5000 of text and the ampersand make 5004. Columns on the first line start
  // at 2, so the last byte stands at 5005.
  EXPECT_EQ(xml.column, 5005);
}

TEST_F(XmlTest, MultiByteCharactersOfValuesAreTakenWhole) {
  Recorder xml;
  // GBK and UTF-8 characters, and a GBK lead byte whose next byte does not complete it.
  ASSERT_TRUE(xml.Parse("<a v=\"\xD6\xD0\xCE\xC4\" w=\"\x81\"/>", 0, gbk));
  // The byte 0x81 can lead a GBK character, but the quote after it is 0x22, below the second bytes
  // GBK allows. The quote must therefore still end the value.
  EXPECT_EQ(xml.events, "start[a] attr[v=\xD6\xD0\xCE\xC4] attr[w=\x81] /> ");
  Recorder utf;
  ASSERT_TRUE(utf.Parse("<a v=\"\xE4\xB8\xAD\"/>", 0, utf8));
  EXPECT_EQ(utf.events, "start[a] attr[v=\xE4\xB8\xAD] /> ");
}

// ---- Errors ----

TEST_F(XmlTest, EachErrorIsReportedWithItsPlace) {
  struct Case {
    std::string text;
    // Compared byte for byte, so a change to a message's wording or to the encoding of this source
    // breaks the row.
    const char* message;
    // The place is where the parser stood when it gave up, which may be past the cause. A wrong
    // end tag b after a start tag a is noticed at its closing bracket, byte 7, hence column 8.
    // Text that ends too early is reported at its last byte.
    int line;
    int column;
  };
  // Column 2 is the first byte of the text, column 1 the first byte of every later line.
  const Case cases[] = {
      {"<1a/>", "名称以无效字符开头。", 1, 3},
      {"<a =\"1\"/>", "名称以无效字符开头。", 1, 5},
      {"<a \"x\"/>", "名称以无效字符开头。", 1, 8},
      {"<>", "名称以无效字符开头。", 1, 3},
      {"<a-b/>", "名称包含无效字符。", 1, 4},
      {"<a\xD6\xD0/>", "名称包含无效字符。", 1, 4},
      {"<a x.y=\"1\"/>", "名称包含无效字符。", 1, 6},
      {"< a/>", "该位置上不允许有空白。", 1, 3},
      {"<a></ a>", "该位置上不允许有空白。", 1, 7},
      {"<a / >", "该位置上不允许有空白。", 1, 6},
      {"<a b=\"\xD6", "编码文字未关闭。", 1, 8},
      {"<a b=\"x", "字符串文字未关闭。", 1, 8},
      {"<a b=\"x\"\"", "字符串文字未关闭。", 1, 10},
      {"<a b=1/>", "属性值必须包含在引号中。", 1, 7},
      {"<a b=abc/>", "属性值必须包含在引号中。", 1, 7},
      {"<?pi a>b?>", "处理指令未关闭。", 1, 8},
      {"<?pi <?>", "处理指令未关闭。", 1, 7},
      {"<?pi", "处理指令未关闭。", 1, 5},
      {"<?", "处理指令未关闭。", 1, 3},
      {"<a></b>", "结束标记 'b' 与开始标记 'a' 不匹配。", 1, 8},
      {"<a>\n  <b>\n</a>", "结束标记 'a' 与开始标记 'b' 不匹配。", 3, 4},
      {"<a></" + Repeat('x', 128) + ">", "结束标记的名字长度必须小于128。", 1, 135},
      {"<a>\r\n<!-- x", "注释未关闭。", 2, 1},
      {"<!-->", "注释未关闭。", 1, 2},
      {"<!DOCTYPE a>", "注释中存在语法错误。", 1, 4},
      {"<!-x-->", "注释中存在语法错误。", 1, 5},
      {"<a></a", "End 元素缺少 '>' 字符。", 1, 7},
      {"<a></a  ", "End 元素缺少 '>' 字符。", 1, 9},
      {"<a></", "End 元素缺少 '>' 字符。", 1, 6},
      {"<a></a b>", "结束标记中不能包含除名称外的其他字符。", 1, 9},
      {"<a></a/>", "结束标记中不能包含除名称外的其他字符。", 1, 8},
      {"<a><b>", "元素未关闭。", 1, 7},
      {"<a><b", "元素未关闭。", 1, 6},
      {"<a><b c=\"1\"", "元素未关闭。", 1, 12},
      {"<a>text", "元素未关闭。", 1, 8},
      {"<a><", "声明未关闭。", 1, 5},
      {"<", "声明未关闭。", 1, 2},
      {"<a/x>", "该位置上应有字符 '>'。", 1, 5},
      {"<a b='1'/>", "应有一个字符串文字, 但找不到左引号。", 1, 7},
      {"<a b=>", "应有一个字符串文字, 但找不到左引号。", 1, 7},
      {"<a " + Repeat('n', 256) + "=\"1\"/>", "属性名的长度必须小于256。", 1, 261},
      {"<a b>", "在属性和属性值之间缺少等号。", 1, 6},
      // Standing at the next attribute's end: it was read whole before it could be refused.
      {"<a b c=\"1\">", "在属性和属性值之间缺少等号。", 1, 8},
      {"<" + Repeat('x', 128) + "/>", "标记的名字长度必须小于128。", 1, 131},
      {"<a><?xml v?></a>", "未知错误。", 1, 13},
      {"<a/>x", "XML 文档的顶层无效。", 1, 6},
      {"</a>", "该位置上不应存在结束标记。", 1, 5},
      {"<a/><b/>", "XML 文档只能有一个顶层元素。", 1, 8},
      {"<a b=\"1\"", "声明未结束。", 1, 9},
      {"<a", "声明未结束。", 1, 3},
      {"<a b", "声明未结束。", 1, 5},
      {"<a b=", "声明未结束。", 1, 6},
      {"<a/", "声明未结束。", 1, 4},
      // The end after a line feed stands on that line feed: the next line, column 0.
      {"<a b=\"1\"\n", "声明未结束。", 2, 0},
  };
  for (const Case& c : cases) {
    Recorder xml;
    // The encoding decides some rows: in GBK a lone 0xD6 at the end is half a character, which has
    // a message of its own.
    EXPECT_FALSE(xml.Parse(c.text.c_str(), 0, gbk)) << c.text;
    EXPECT_FALSE(xml.GetResult());
    EXPECT_EQ(xml.message, c.message) << c.text;
    EXPECT_EQ(xml.line, c.line) << c.text;
    EXPECT_EQ(xml.column, c.column) << c.text;
  }
}

TEST_F(XmlTest, AnErrorStopsThePartsAfterIt) {
  Recorder xml;
  EXPECT_FALSE(xml.Parse("<r><a x=\"1\"></b><c/></r>"));
  // The end tag that does not match is not passed on as an end, and the element c after it is not
  // started.
  EXPECT_EQ(xml.events, "start[r] > start[a] attr[x=1] > ");
}

TEST_F(XmlTest, NestingDeeperThanTheLimitIsAnError) {
  Recorder deepest;
  // The limit itself is still allowed; one level more is the first to fail.
  EXPECT_TRUE(deepest.Parse(Nested(KaXmlParser::kMaxDepth).c_str()));

  Recorder tooDeep;
  EXPECT_FALSE(tooDeep.Parse(Nested(KaXmlParser::kMaxDepth + 1).c_str()));
  EXPECT_EQ(tooDeep.message, "元素的嵌套层数不能超过256。");
  // With a limit of 256, the allowed start tags fill 768 bytes. The next tag's closing bracket is
  // byte 771, and columns start at 2, so it stands at 772.
  EXPECT_EQ(tooDeep.column, 3 * KaXmlParser::kMaxDepth + 4) << "at the deeper element's start tag";
  size_t starts = 0;
  // The step of one after a match keeps find from returning the same place again.
  for (size_t at = 0; (at = tooDeep.events.find("start[a]", at)) != std::string::npos; ++at) ++starts;
  EXPECT_EQ(starts, static_cast<size_t>(KaXmlParser::kMaxDepth)) << "the deeper element is not started";

  // Far deeper than any stack would bear as recursion.
  KaXmlDoc doc;
  EXPECT_FALSE(doc.Parse(Nested(200000).c_str()));
  // A failed parse keeps its tree, here one open element for each allowed level.
  EXPECT_EQ(XmlNodesInUse(), KaXmlParser::kMaxDepth);
  doc.Clear();
}

TEST_F(XmlTest, TheExcerptShowsTheLineAroundTheError) {
  struct Case {
    std::string text;
    std::string excerpt;
    // Counted in bytes from 0 within the excerpt: in the first row the closing bracket at fault is
    // byte 6.
    int caret;
  };
  const std::string zhong = "\xD6\xD0";  // one GBK character
  std::string fifteen;
  for (int i = 0; i < 15; ++i) fifteen += zhong;
  std::string eleven;
  for (int i = 0; i < 11; ++i) eleven += zhong;
  // In the third row the error is at offset 46, so the excerpt starts at 26 and keeps 17 of the 40
  // x; with the 4 bytes of the end tag, 9 y fill it to 30. In the fourth it is at 36, and a start
  // at 16 would fall inside a character, so it moves to 17 and the caret becomes 19. In the fifth,
  // 7 bytes and eleven characters make 29, and a twelfth would need 31.
  const Case cases[] = {
      {"<a></b>", "<a></b>", 6},
      {"<a>\nline two\n</b>\nrest", "</b>", 3},
      // Starts at most 20 bytes before the error, at most 30 bytes long.
      {"<a>" + Repeat('x', 40) + "</b>" + Repeat('y', 40), Repeat('x', 17) + "</b>" + Repeat('y', 9), 20},
      // Moved on by whole characters: a start 20 bytes back would split one.
      {"<a>" + fifteen + "</b>", fifteen.substr(14) + "</b>", 19},
      // A character that does not fit the 30 bytes is left out whole.
      {"<a  b=1" + eleven + eleven, "<a  b=1" + eleven, 6},
      // The excerpt stops before the CR on which the text ends.
      {"<a>" + Repeat('x', 29) + "\r", Repeat('x', 20), 20},
  };
  for (const Case& c : cases) {
    Recorder xml;
    EXPECT_FALSE(xml.Parse(c.text.c_str(), 0, gbk)) << c.text;
    EXPECT_EQ(xml.excerpt, c.excerpt) << c.text;
    EXPECT_EQ(xml.caret, c.caret) << c.text;
  }
}

TEST_F(XmlTest, TheReportNamesDocumentPlaceExcerptAndMessage) {
  Recorder xml;
  xml.SetDocName("log.xml");
  EXPECT_FALSE(xml.Parse("<a></b>"));
  // The caret line has the excerpt's four-blank indent and one dash for each byte before the
  // error, six here.
  EXPECT_STREQ(xml.GetErrorText().c_str(),
               "处理XML 'log.xml' 时出错。第 1 行，位置：8\n    <a></b>\n    ------^\n"
               "结束标记 'b' 与开始标记 'a' 不匹配。");

  struct Case {
    const char* excerpt;
    int caret;
    std::string report;
  };
  const std::string dashes98 = Repeat('-', 98);
  // Without an excerpt the message itself takes the indented line, while an empty excerpt still
  // gets its line and a caret. Up to 98 dashes lead to the caret; from 99 on the pointer is a
  // fixed ten dashes and no longer marks the place.
  const Case cases[] = {
      {nullptr, 5, "处理XML 'd' 时出错。第 3 行，位置：4\n    m"},
      {"", 0, "处理XML 'd' 时出错。第 3 行，位置：4\n    \n    ^\nm"},
      {"ab", 98, "处理XML 'd' 时出错。第 3 行，位置：4\n    ab\n    " + dashes98 + "^\nm"},
      {"ab", 99, "处理XML 'd' 时出错。第 3 行，位置：4\n    ab\n    ----------^\nm"},
  };
  for (const Case& c : cases) {
    KaXml plain;
    // Called directly, without a parse, so the report depends on these arguments alone.
    plain.OnError("d", "m", 3, 4, c.excerpt, c.caret);
    EXPECT_EQ(plain.GetErrorText().c_str(), c.report) << c.caret;
  }
}

// ---- Documents ----

TEST_F(XmlTest, TheDocumentBuildsTheTree) {
  KaXmlDoc doc;
  // A new document already has a declaration. It lacks the leading "xml", which a parsed
  // instruction brings along, as the check after the parse shows.
  EXPECT_STREQ(doc.GetDeclaration().c_str(), " version=\"1.0\" encoding=\"gb2312\"");
  ASSERT_TRUE(doc.Parse("<?xml version=\"1.0\"?><a b=\"1\">x</a>"));
  EXPECT_STREQ(doc.GetDeclaration().c_str(), "xml version=\"1.0\"");
  KaXmlNode* a = doc.GetRoot();
  ASSERT_NE(a, nullptr);
  // The current node is the element still open. With the root closed there is none, which decides
  // where the next parse puts its elements.
  EXPECT_EQ(doc.GetCurrent(), nullptr);
  EXPECT_STREQ(a->GetName(), "a");
  EXPECT_TRUE(a->IsTag());
  EXPECT_STREQ(a->GetAttribute("b"), "1");
  KaXmlNode* x = a->GetFirstChild();
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(x->GetKind(), KaXmlNode::kText);
  // A text node keeps its text where a tag keeps its name.
  EXPECT_STREQ(x->GetName(), "x");
  EXPECT_EQ(x->GetParent(), a);
  EXPECT_EQ(x->GetNextSibling(), nullptr);

  ASSERT_TRUE(doc.Parse("<r z=\"1\" a=\"2\" z=\"3\"><c/>t<d><e/></d></r>"))
      << "parsed under the current node, which is none: kept apart";
  EXPECT_EQ(doc.GetRoot(), a) << "the root stays";
  EXPECT_EQ(doc.GetCurrent(), nullptr);
  doc.Clear();
  EXPECT_EQ(doc.GetRoot(), nullptr);
  // The elements of the second parse were not reachable from the root, yet Clear returns them to
  // the pool too.
  EXPECT_EQ(XmlNodesInUse(), 0);

  ASSERT_TRUE(doc.Parse("<r z=\"1\" a=\"2\" z=\"3\"><c/>t<d><e/></d></r>"));
  KaXmlNode* r = doc.GetRoot();
  std::string order;
  for (const auto& [name, value] : r->GetAttributes())
    order += std::string(name.c_str()) + "=" + value.c_str() + " ";
  EXPECT_EQ(order, "a=2 z=3 ") << "ordered by name; a repeated name replaces the value";
  // A missing attribute is null here but "" from GetAttributeText, so a caller that must tell
  // missing from empty needs this one.
  EXPECT_EQ(r->GetAttribute("y"), nullptr);
  EXPECT_STREQ(r->GetAttributeText("y"), "");
  std::string children;
  for (KaXmlNode* n = r->GetFirstChild(); n != nullptr; n = n->GetNextSibling()) {
    // Tags are marked with a bracket and texts are bare, so the string shows both kind and order.
    children += std::string(n->IsTag() ? "<" : "") + n->GetName() + " ";
  }
  EXPECT_EQ(children, "<c t <d ");
  EXPECT_STREQ(r->GetFirstChild()->GetNextSibling()->GetNextSibling()->GetFirstChild()->GetName(), "e");
}

TEST_F(XmlTest, ARootTagTakesTheParsedElements) {
  KaXmlDoc doc;
  // Unlike a parsed root, which closes, this one stays current, so whatever is parsed afterwards
  // becomes its child.
  KaXmlNode* root = doc.AddRootTag("sapi_result");
  ASSERT_NE(root, nullptr);
  // A document has one root: a second is refused with null and the first stays.
  EXPECT_EQ(doc.AddRootTag("other"), nullptr);
  EXPECT_EQ(doc.GetCurrent(), root);
  EXPECT_TRUE(doc.SetNodeAttribute(root, "state", "failed"));
  EXPECT_TRUE(doc.SetNodeAttribute(root, "state", "ok"));
  EXPECT_FALSE(doc.SetNodeAttribute(nullptr, "state", "ok"));
  EXPECT_STREQ(root->GetAttribute("state"), "ok");

  ASSERT_TRUE(doc.Parse("<item n=\"1\"/>"));
  ASSERT_NE(root->GetFirstChild(), nullptr);
  EXPECT_STREQ(root->GetFirstChild()->GetAttribute("n"), "1");
  // The parsed item has closed and its parent is current again, so another parse would add after
  // it.
  EXPECT_EQ(doc.GetCurrent(), root);
}

TEST_F(XmlTest, AFailedParseKeepsWhatWasBuilt) {
  KaXmlDoc doc;
  EXPECT_FALSE(doc.Parse("<a><b>x</b><c"));
  ASSERT_NE(doc.GetRoot(), nullptr);
  EXPECT_STREQ(doc.GetRoot()->GetFirstChild()->GetFirstChild()->GetName(), "x");
  // The element becomes current as soon as its name is read, although its tag was never finished.
  EXPECT_STREQ(doc.GetCurrent()->GetName(), "c");
  // The elements a, b and c and the text x.
  EXPECT_EQ(XmlNodesInUse(), 4);
}

TEST_F(XmlTest, NodesLinkAndUnlink) {
  // With a null parent the node stands alone, and the test has to delete it itself.
  KaXmlNode* parent = KaXmlNode::Create(KaXmlNode::kTag, "p", nullptr, nullptr);
  ASSERT_NE(parent, nullptr);
  KaXmlNode* b = KaXmlNode::Create(KaXmlNode::kTag, "b", parent, nullptr);
  KaXmlNode* d = KaXmlNode::Create(KaXmlNode::kTag, "d", parent, nullptr);
  // The last argument is the sibling to insert before, and null appends. From b and d, placing a
  // before b and c before d, then appending e, gives abcde.
  KaXmlNode::Create(KaXmlNode::kTag, "a", parent, b);
  KaXmlNode* c = KaXmlNode::Create(KaXmlNode::kText, "c", parent, d);
  KaXmlNode::Create(KaXmlNode::kTag, "e", parent, nullptr);
  KaXmlNode::Create(KaXmlNode::kTag, "leaf", c, nullptr);
  auto names = [&] {
    std::string text;
    for (KaXmlNode* n = parent->GetFirstChild(); n != nullptr; n = n->GetNextSibling()) text += n->GetName();
    return text;
  };
  EXPECT_EQ(names(), "abcde");
  KaXmlNode::Delete(c);
  EXPECT_EQ(names(), "abde") << "with its child";
  // Deleting the last child must move the parent's end back to e; otherwise g would be linked
  // behind a node that is gone.
  KaXmlNode::Delete(KaXmlNode::Create(KaXmlNode::kTag, "f", parent, nullptr));
  KaXmlNode::Create(KaXmlNode::kTag, "g", parent, nullptr);
  EXPECT_EQ(names(), "abdeg") << "the last child went, and the next one follows the one before";
  // The parent and its children a, b, d, e and g; c and its leaf have gone back.
  EXPECT_EQ(XmlNodesInUse(), 6);
  KaXmlNode::Delete(parent);
  KaXmlNode::Delete(nullptr);

  // A chain far deeper than recursion could free.
  KaXmlNode* top = KaXmlNode::Create(KaXmlNode::kTag, "n", nullptr, nullptr);
  // Each new node becomes the parent of the next. The count includes top, so the chain stops at
  // 300000 nodes.
  for (KaXmlNode* n = top; XmlNodesInUse() < 300000;) n = KaXmlNode::Create(KaXmlNode::kTag, "n", n, nullptr);
  KaXmlNode::Delete(top);
}

TEST_F(XmlTest, ShutdownTellsOfNodesStillInUse) {
  SmartPtr<KaLog> root = CreateLog("root");
  // The raw pointer is kept to read the lines later; the log holds the output from the next line
  // on.
  RecordingOutput* output = new RecordingOutput("lines");
  root->AddOutput(SmartPtr<KaLogOutput>(output));
  kaSetEngineLog(root.Get());
  KaScratchFolder folder;

  // Left undeleted on purpose, so that the shutdown has one node to tell of.
  ASSERT_NE(KaXmlNode::Create(KaXmlNode::kTag, "kept", nullptr, nullptr), nullptr);
  XmlStaticShutdown();
  EXPECT_EQ(output->lines, std::vector<std::string>{"XmlStaticShutdown error: total 1000, alloc 1\n"});
  EXPECT_EQ(KaScratchFolder::Read("block_leak.txt"), "") << "a small leak is not written down";
  EXPECT_EQ(KaXmlNode::Create(KaXmlNode::kTag, "x", nullptr, nullptr), nullptr) << "no pool, no nodes";
  EXPECT_EQ(XmlNodesInUse(), 0);

  XmlStaticInit();
  {
    KaXmlDoc doc;
    ASSERT_TRUE(doc.Parse("<r/>"));
    // With the root that makes 2001 nodes, so the pool has grown by thousands to 3000, and this
    // leak is large enough for the leak file.
    for (int i = 0; i < 2000; ++i) KaXmlNode::Create(KaXmlNode::kTag, "n", doc.GetRoot(), nullptr);
    // Shut down while the document still points at its nodes, which is the state Clear has to cope
    // with below.
    XmlStaticShutdown();
    EXPECT_EQ(output->lines.back(), "XmlStaticShutdown error: total 3000, alloc 2001\n");
    EXPECT_NE(KaScratchFolder::Read("block_leak.txt").find("block 1000, total 3000, active 2001"),
              std::string::npos);
    doc.Clear();  // its nodes went with the pool: nothing of them is touched
    EXPECT_EQ(doc.GetRoot(), nullptr);
  }
  // The fixture's teardown counts nodes and shuts the pool down again, so it gets a new, empty
  // one.
  XmlStaticInit();
  // The engine log was set from a plain pointer, so it is withdrawn before root goes out of scope.
  kaSetEngineLog(nullptr);
}

TEST_F(XmlTest, WithoutThePoolADocumentAssertsItsNodes) {
  // Without the pool no node can be created, and the document must stop with an assertion and not
  // go on with a null node.
  XmlStaticShutdown();
  KaXmlDoc doc;
  std::string report;
  try {
    // A long instruction first: the parser holds a heap token buffer while the assertion unwinds it.
    doc.Parse(("<?pi " + Repeat('c', 5000) + "?><a/>").c_str());
  } catch (const char* thrown) {
    // The assertion arrives as a thrown C string; it is copied so that the checks do not depend on
    // its storage.
    report = thrown;
  }
  // Started again before the checks, because the teardown expects a running pool.
  XmlStaticInit();
  EXPECT_NE(report.find("Assert: szTagName"), std::string::npos) << report;
  EXPECT_EQ(doc.GetRoot(), nullptr);
}

// ---- Files ----

class XmlFileTest : public XmlTest {
 protected:
  void SetUp() override {
    // The encodings and the pool come first and the file system after them; TearDown goes the
    // other way.
    XmlTest::SetUp();
    files = kaCreateFileSystem();
    ASSERT_NE(files, nullptr);
    kaSetBaseFileSystem(files);
  }
  void TearDown() override {
    // Withdrawn before the file system is shut down and deleted, so no reader can reach it through
    // the base.
    kaSetBaseFileSystem(nullptr);
    files->Shutdown();
    delete files;
    XmlTest::TearDown();
  }

  static void Write(const char* name, const std::string& bytes) {
    // Binary mode keeps line ends and byte-order marks as given. The stream is a temporary and
    // closes at the end of the statement, so the file is complete when the test loads it.
    std::ofstream(name, std::ios::binary) << bytes;
  }
  static const char* Lookup(const char* key) {
    const std::string k = key;
    // The key is the prefix given to LoadFile, an underscore and the token's name: "ui" and
    // "title" make "ui_title". The answer contains an entity on purpose, to show that it is still
    // parsed afterwards. Null means the key is unknown.
    return k == "ui_title" ? "Hello &amp; bye" : nullptr;
  }

  // As a member it is made before SetUp and removed after TearDown, so it covers the whole time in
  // which files are written and read by bare name.
  KaScratchFolder folder;
  KaFile* files = nullptr;
};

TEST_F(XmlFileTest, FilesAreReadAsNativeText) {
  // A byte-order mark makes the file UTF-8; the document holds native (GBK) text.
  Write("log.xml", "\xEF\xBB\xBF<log name=\"\xE4\xB8\xAD\">\r\n  <x/>\r\n</log>\r\n");
  KaXmlDoc doc;
  ASSERT_TRUE(doc.LoadFile("log.xml"));
  EXPECT_STREQ(doc.GetDocName().c_str(), "log.xml");
  // The three UTF-8 bytes E4 B8 AD are the same character as D6 D0 in GBK.
  EXPECT_STREQ(doc.GetRoot()->GetAttribute("name"), "\xD6\xD0");
  EXPECT_STREQ(doc.GetRoot()->GetFirstChild()->GetName(), "x");
  EXPECT_EQ(kaGetOpeningFiles(), 0) << "the archive is released";

  Write("empty.xml", "");
  KaXmlDoc empty;
  EXPECT_TRUE(empty.LoadFile("empty.xml"));
  // An empty file loads successfully but leaves no root, so success alone does not mean there is a
  // tree.
  EXPECT_EQ(empty.GetRoot(), nullptr);

  Write("bad.xml", "<log>\n</lag>");
  KaXmlDoc bad;
  EXPECT_FALSE(bad.LoadFile("bad.xml"));
  // On a later line columns start at 1, so the end tag's sixth byte is position 6, with five
  // dashes before the caret.
  EXPECT_STREQ(bad.GetErrorText().c_str(),
               "处理XML 'bad.xml' 时出错。第 2 行，位置：6\n    </lag>\n    -----^\n"
               "结束标记 'lag' 与开始标记 'log' 不匹配。");
}

TEST_F(XmlFileTest, LocalizedTokensAreExpandedBeforeParsing) {
  Write("ui.xml", "<w t=\"$L:title$\"/>");
  KaXmlDoc doc;
  ASSERT_TRUE(doc.LoadFile("ui.xml", nullptr, Lookup, "ui"));
  EXPECT_STREQ(doc.GetRoot()->GetAttribute("t"), "Hello & bye");

  // One unknown key keeps the whole text as it was.
  Write("ui2.xml", "<w t=\"$L:title$\" u=\"$L:none$\"/>");
  KaXmlDoc kept;
  ASSERT_TRUE(kept.LoadFile("ui2.xml", nullptr, Lookup, "ui"));
  // The title is known, yet its token stays unexpanded because of the other one, and the load
  // still succeeds.
  EXPECT_STREQ(kept.GetRoot()->GetAttribute("t"), "$L:title$");
}

TEST_F(XmlFileTest, AFileThatCannotBeOpenedIsReported) {
  KaXmlDoc doc;
  doc.SetDocName("before");
  EXPECT_FALSE(doc.LoadFile("missing.xml"));
  // Line and position are 0 because no text was reached, and there is no excerpt for the same
  // reason.
  EXPECT_STREQ(doc.GetErrorText().c_str(),
               "处理XML 'missing.xml' 时出错。第 0 行，位置：0\n    打开文件失败。");
  // The report uses the name that was asked for, while the document keeps its old name until a
  // file can be opened.
  EXPECT_STREQ(doc.GetDocName().c_str(), "before");

  kaSetBaseFileSystem(nullptr);
  Write("there.xml", "<a/>");
  EXPECT_FALSE(doc.LoadFile("there.xml")) << "without the base's file system nothing can be opened";
}

// A disk file system whose files grow, the moment they are opened, by far more than the room the
// reader gives them: the archive tells the length the file had, and then delivers more text.
class GrowingFileSystem : public KaFileAnsi {
 public:
  // Shuts down while this class is still whole, before the base class is destroyed.
  ~GrowingFileSystem() override { Shutdown(); }
  KaArchive* OpenRead(const char* name, uint32_t flags) override {
    KaArchive* archive = KaFileAnsi::OpenRead(name, flags);
    // Appended after the open, so the archive has already taken the old length: the 4 bytes
    // written by the test become 104 when read.
    if (archive != nullptr) std::ofstream(name, std::ios::binary | std::ios::app) << Repeat(' ', 100);
    return archive;
  }
};

TEST_F(XmlFileTest, AFileThatCannotBeReadIsReported) {
  Write("grows.xml", "<a/>");
  GrowingFileSystem growing;
  kaSetBaseFileSystem(&growing);
  KaXmlDoc doc;
  EXPECT_FALSE(doc.LoadFile("grows.xml"));
  // Put back at once, as the base must not keep pointing at a local file system that ends with
  // this test.
  kaSetBaseFileSystem(files);
  EXPECT_STREQ(doc.GetErrorText().c_str(),
               "处理XML 'grows.xml' 时出错。第 0 行，位置：0\n    读取文件失败。");
  // A file that was not read properly is not parsed, not even the part that arrived.
  EXPECT_EQ(doc.GetRoot(), nullptr);
  EXPECT_EQ(kaGetOpeningFiles(), 0) << "the archive is released";
}

}  // namespace
}  // namespace ka_base
