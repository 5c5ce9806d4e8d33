// Parsing and serialising a packet of about 1 MB, next to expat alone
// reading the same bytes with empty handlers (the floor any XMP parse
// stands on).
#include <benchmark/benchmark.h>
#include <expat.h>

#include <string>

#include "xmp/XMPMeta.h"
#include "xmp/XMPNamespaces.h"

namespace {

constexpr char kNS[] = "http://ns.example.com/bench/";
constexpr size_t kPacketSize = size_t(1) << 20;

// A tree of mixed node kinds whose canonical packet is just over 1 MB.
XMPMeta& SampleObject() {
  static XMPMeta* meta = [] {
    XMPMeta::Initialize();
    XMP_StringPtr prefix = nullptr;
    XMP_StringLen length = 0;
    XMPMeta::RegisterNamespace(kNS, "bench", &prefix, &length);
    auto* m = new XMPMeta;
    m->SetObjectName("uuid:00000000-0000-0000-0000-000000000000");
    const std::string text =
        "Text with <markup> & \"quotes\" and caf\xC3\xA9, a typical value.";
    for (int i = 0;; ++i) {
      const std::string n = std::to_string(i);
      m->SetProperty(kNS, ("Simple" + n).c_str(), text.c_str(), 0);
      for (int k = 0; k < 4; ++k)
        m->AppendArrayItem(kNS, ("Bag" + n).c_str(), kXMP_PropValueIsArray,
                           ("keyword " + std::to_string(k)).c_str(), 0);
      m->SetStructField(kNS, ("Struct" + n).c_str(), kNS, "Name", "field value",
                        0);
      m->SetStructField(kNS, ("Struct" + n).c_str(), kNS, "Amount", "12.5", 0);
      m->SetLocalizedText(kNS, ("Title" + n).c_str(), "", "x-default",
                          text.c_str(), 0);
      m->SetLocalizedText(kNS, ("Title" + n).c_str(), "", "de-DE", "Ein Titel",
                          0);
      if (i % 16 == 15) {
        XMP_StringPtr packet = nullptr;
        XMP_StringLen size = 0;
        m->SerializeToBuffer(&packet, &size, 0, 0, "", "", 0);
        if (size >= kPacketSize) break;
      }
    }
    return m;
  }();
  return *meta;
}

const std::string& SamplePacket() {
  static const std::string packet = [] {
    XMP_StringPtr text = nullptr;
    XMP_StringLen size = 0;
    SampleObject().SerializeToBuffer(&text, &size, 0, 0, "", "", 0);
    return std::string(text, size);
  }();
  return packet;
}

void BM_XMPSerialize(benchmark::State& state) {
  const XMPMeta& meta = SampleObject();
  const auto options = XMP_OptionBits(state.range(0));
  size_t size = 0;
  for (auto _ : state) {
    XMP_StringPtr text = nullptr;
    XMP_StringLen length = 0;
    meta.SerializeToBuffer(&text, &length, options, 0, "", "", 0);
    benchmark::DoNotOptimize(text);
    size = length;
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
}
BENCHMARK(BM_XMPSerialize)
    ->Arg(0)
    ->Arg(kXMP_UseCompactFormat)
    ->Unit(benchmark::kMillisecond);

void BM_XMPParse(benchmark::State& state) {
  const std::string& packet = SamplePacket();
  for (auto _ : state) {
    XMPMeta meta;
    meta.ParseFromBuffer(packet.data(), packet.size(), 0);
    benchmark::DoNotOptimize(meta.tree.children.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(packet.size()));
}
BENCHMARK(BM_XMPParse)->Unit(benchmark::kMillisecond);

void XMLCALL OnStartElement(void*, const XML_Char*, const XML_Char**) {}
void XMLCALL OnEndElement(void*, const XML_Char*) {}
void XMLCALL OnCharacterData(void*, const XML_Char*, int) {}
void XMLCALL OnStartNamespace(void*, const XML_Char*, const XML_Char*) {}
void XMLCALL OnEndNamespace(void*, const XML_Char*) {}

void BM_ExpatOnly(benchmark::State& state) {
  const std::string& packet = SamplePacket();
  for (auto _ : state) {
    XML_Parser parser = XML_ParserCreateNS(nullptr, '@');
    XML_SetElementHandler(parser, OnStartElement, OnEndElement);
    XML_SetCharacterDataHandler(parser, OnCharacterData);
    XML_SetNamespaceDeclHandler(parser, OnStartNamespace, OnEndNamespace);
    const XML_Status status =
        XML_Parse(parser, packet.data(), int(packet.size()), 1);
    if (status != XML_STATUS_OK)
      state.SkipWithError("expat rejected the packet");
    XML_ParserFree(parser);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(packet.size()));
}
BENCHMARK(BM_ExpatOnly)->Unit(benchmark::kMillisecond);

}  // namespace
