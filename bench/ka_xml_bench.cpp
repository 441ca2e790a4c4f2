// The XML reader: parsing a document of many small elements with attributes (as the log
// configuration and service requests are, only larger) with a handler that keeps nothing and into
// a document tree, and reading one long text, which outgrows the parser's token buffer many times.
#include <benchmark/benchmark.h>

#include <string>

#include "ka_xml.h"
#include "ka_xml_doc.h"
#include "ka_xml_node.h"

namespace {

std::string ManyElements(int count) {
  std::string text = "<?xml version=\"1.0\" encoding=\"gb2312\"?>\n<log>\n";
  for (int i = 0; i < count; ++i) {
    text += "  <logger name=\"part" + std::to_string(i) + "\" toparent=\"true\">\n";
    text += "    <addoutput name=\"file\"/><!-- one output -->\n    text &amp; more\n  </logger>\n";
  }
  return text + "</log>\n";
}

void ParseOnly(benchmark::State& state) {
  const std::string text = ManyElements(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    ka_base::KaXml xml;
    benchmark::DoNotOptimize(xml.Parse(text.c_str()));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

void ParseIntoTree(benchmark::State& state) {
  ka_base::XmlStaticInit();
  const std::string text = ManyElements(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    ka_base::KaXmlDoc doc;
    benchmark::DoNotOptimize(doc.Parse(text.c_str()));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
  ka_base::XmlStaticShutdown();
}

void LongText(benchmark::State& state) {
  const std::string text = "<a>" + std::string(static_cast<size_t>(state.range(0)), 't') + "</a>";
  for (auto _ : state) {
    ka_base::KaXml xml;
    benchmark::DoNotOptimize(xml.Parse(text.c_str()));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

BENCHMARK(ParseOnly)->Arg(10)->Arg(1000);
BENCHMARK(ParseIntoTree)->Arg(10)->Arg(1000);
BENCHMARK(LongText)->Arg(4000)->Arg(100000)->Arg(1000000);

}  // namespace

BENCHMARK_MAIN();
