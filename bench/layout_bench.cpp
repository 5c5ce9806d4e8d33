// Measuring a generated layout of 2000 nested frame panes (six attributes
// each, with block assignments) beside expat parsing the same tree written
// as XML, in the same run. Measuring parses, evaluates, lays out and makes
// nothing, so it needs no desk.
#include <benchmark/benchmark.h>
#include <expat.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "ormund/layout/build/CLayoutBuildContext.h"

namespace {

constexpr int kNodes = 2000;
constexpr int kPerBlock =
    8;  // children per block, so the tree nests a few levels

// Node i's children are kPerBlock * i + 1 ... kPerBlock * i + kPerBlock.
void Qel(int i, std::string& out) {
  const std::string n = std::to_string(i % 97);
  out += "CPane(width: w + " + n + ", height: " + n +
         ", margin: 2, spacing: gap, cushion: 1, "
         "horizontal: align_fill)";
  const int first = kPerBlock * i + 1;
  if (first >= kNodes) {
    out += ";\n";
    return;
  }
  out += " {\n  gap = " + n + " % 5; w = " + n + ";\n";
  for (int c = first; c < first + kPerBlock && c < kNodes; ++c) Qel(c, out);
  out += "}\n";
}

void Xml(int i, std::string& out) {
  const std::string n = std::to_string(i % 97);
  out += "<CPane width=\"" + n + "\" height=\"" + n +
         "\" margin=\"2\" spacing=\"3\" cushion=\"1\" horizontal=\"1\"";
  const int first = kPerBlock * i + 1;
  if (first >= kNodes) {
    out += "/>\n";
    return;
  }
  out += ">\n";
  for (int c = first; c < first + kPerBlock && c < kNodes; ++c) Xml(c, out);
  out += "</CPane>\n";
}

const std::string& QelText() {
  static const std::string text = [] {
    std::string t = "w = 10; gap = 1;\n";
    Qel(0, t);
    return t;
  }();
  return text;
}

const std::string& XmlText() {
  static const std::string text = [] {
    std::string t;
    Xml(0, t);
    return t;
  }();
  return text;
}

void BM_MeasureQelLayout(benchmark::State& state) {
  for (auto _ : state) {
    const Ormund::CPoint size =
        Ormund::QelMeasureFromText(QelText().c_str(), nullptr, 0);
    benchmark::DoNotOptimize(size);
  }
  state.SetItemsProcessed(state.iterations() * kNodes);
  state.SetBytesProcessed(state.iterations() * int64_t(QelText().size()));
}
BENCHMARK(BM_MeasureQelLayout)->Unit(benchmark::kMillisecond);

// The reference: expat reads the same tree and converts every attribute.
void BM_ExpatSameTree(benchmark::State& state) {
  for (auto _ : state) {
    XML_Parser parser = XML_ParserCreate(nullptr);
    long sum = 0;
    XML_SetUserData(parser, &sum);
    XML_SetElementHandler(
        parser,
        [](void* data, const XML_Char*, const XML_Char** attributes) {
          for (int i = 0; attributes[i]; i += 2)
            *static_cast<long*>(data) +=
                std::strtol(attributes[i + 1], nullptr, 10);
        },
        [](void*, const XML_Char*) {});
    (void)XML_Parse(parser, XmlText().data(),
                    static_cast<int>(XmlText().size()), 1);
    XML_ParserFree(parser);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kNodes);
  state.SetBytesProcessed(state.iterations() * int64_t(XmlText().size()));
}
BENCHMARK(BM_ExpatSameTree)->Unit(benchmark::kMillisecond);

}  // namespace
