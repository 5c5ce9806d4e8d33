// Parsing and serialising a packet of about 1 MB, next to expat alone
// reading the same bytes with empty handlers (the floor any XMP parse
// stands on). Two packets: one with thousands of siblings under a single
// schema, and one shaped like real packets (several schemas, arrays,
// structs, alt-text, history entries), built from a fixed seed.
#include <benchmark/benchmark.h>
#include <expat.h>

#include <random>
#include <string>

#include "xmp/XMPMeta.h"
#include "xmp/XMPNamespaces.h"

namespace {

constexpr char kNS[] = "http://ns.example.com/bench/";
constexpr size_t kPacketSize = size_t(1) << 20;

// A tree of mixed node kinds whose canonical packet is just over 1 MB.
XMPMeta& SampleObject() {
  // Built on first use, before the caller's timed loop starts, and never deleted, so the reference
  // handed out stays valid until the process ends.
  static XMPMeta* meta = [] {
    XMPMeta::Initialize();
    XMP_StringPtr prefix = nullptr;
    XMP_StringLen length = 0;
    // The toolkit must know the namespace before a property can be set in it.
    XMPMeta::RegisterNamespace(kNS, "bench", &prefix, &length);
    auto* m = new XMPMeta;
    m->SetObjectName("uuid:00000000-0000-0000-0000-000000000000");
    // The markup characters and quotes make the serialiser escape text, and the two escaped bytes
    // are one UTF-8 letter outside ASCII.
    const std::string text =
        "Text with <markup> & \"quotes\" and caf\xC3\xA9, a typical value.";
    // Each round adds four top-level properties: a simple value, a bag of four items, a struct of
    // two fields and an alt-text with two languages. The number in the names keeps rounds from
    // overwriting each other. The size test below is the only way out.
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
      // Measuring means serialising the whole tree, so it is done only every 16th round (i = 15,
      // 31, 47 and so on). The packet can therefore pass the limit by up to 16 rounds of
      // properties.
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

// Serialises the shared object once with options 0 and copies the result by its length, so the
// string no longer depends on the buffer that the toolkit handed out.
const std::string& SamplePacket() {
  static const std::string packet = [] {
    XMP_StringPtr text = nullptr;
    XMP_StringLen size = 0;
    SampleObject().SerializeToBuffer(&text, &size, 0, 0, "", "", 0);
    return std::string(text, size);
  }();
  return packet;
}

// A packet as cameras and editors write them, pretty-printed, of at
// least 1 MB.
const std::string& RealisticPacket() {
  static const std::string packet = [] {
    XMPMeta::Initialize();
    // The C++ standard fixes the output of mt19937 for a given seed, and pick takes a plain
    // remainder, so the packet is the same on every run. Adding, removing or reordering a pick
    // call changes everything generated after it.
    std::mt19937 random(424242);
    auto pick = [&](uint32_t n) { return uint32_t(random() % n); };
    static const char* const kWords[] = {
        "alpha", "river", "stone", "Light", "north", "caf\xC3\xA9", "blue",
        "12.5",  "-0.25", "<tag>", "a & b", "\"q\"", "0",           "1"};
    // Joins random words with spaces and escapes them on the way. Without the escaping, words such
    // as "<tag>" or "a & b" would make the packet malformed; the quote matters because the text
    // also goes into attributes.
    auto text = [&](uint32_t words) {
      std::string t;
      for (uint32_t i = 0; i < words; ++i) {
        if (i) t += ' ';
        // 14 is the number of entries in kWords and has to follow it.
        const std::string w = kWords[pick(14)];
        for (char c : w) {
          if (c == '<')
            t += "&lt;";
          else if (c == '>')
            t += "&gt;";
          else if (c == '&')
            t += "&amp;";
          else if (c == '"')
            t += "&quot;";
          else
            t += c;
        }
      }
      return t;
    };
    static const char* const kLangs[] = {"x-default", "en-US", "de-DE", "fr-FR",
                                         "ja-JP"};

    std::string p;
    p += "<?xpacket begin=\"\xEF\xBB\xBF\" "
         "id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n";
    p += "<x:xmpmeta xmlns:x=\"nelvo:ns:meta/\">\n";
    p += " <rdf:RDF "
         "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n";
    // The size is tested only between schemas, so the last one is always completed and the packet
    // ends somewhat above 1 MB.
    for (uint32_t schema = 0; p.size() < kPacketSize; ++schema) {
      const std::string prefix = "ns" + std::to_string(schema);
      // Every block has an empty rdf:about, so they all describe the same resource, each adding
      // one namespace of its own.
      p += "  <rdf:Description rdf:about=\"\"\n    xmlns:" + prefix +
           "=\"http://ns.example.com/real/" + std::to_string(schema) + "/\"";
      // Short simple values as attributes, as compact packets do.
      for (uint32_t a = 0; a < 12; ++a)
        p += "\n    " + prefix + ":Attr" + std::to_string(a) + "=\"" +
             text(1 + pick(2)) + "\"";
      p += ">\n";
      for (uint32_t prop = 0; prop < 60; ++prop) {
        const std::string name = prefix + ":P" + std::to_string(prop);
        // Of six equally likely draws two give a simple value, so about a third of the properties
        // are simple and each other shape gets a sixth.
        switch (pick(6)) {
          case 0:
          case 1:
            p += "   <" + name + ">" + text(3 + pick(24)) + "</" + name + ">\n";
            break;
          case 2: {
            const std::string kind = pick(2) ? "Bag" : "Seq";
            p += "   <" + name + ">\n    <rdf:" + kind + ">\n";
            // n is drawn once, in the loop's initialiser, and gives 2 to 9 items; drawing it in
            // the condition would change the limit at every step.
            for (uint32_t i = 0, n = 2 + pick(8); i < n; ++i)
              p += "     <rdf:li>" + text(3 + pick(12)) + "</rdf:li>\n";
            p += "    </rdf:" + kind + ">\n   </" + name + ">\n";
            break;
          }
          case 3: {
            // parseType="Resource" makes the child elements fields of a struct without a nested
            // rdf:Description.
            p += "   <" + name + " rdf:parseType=\"Resource\">\n";
            for (uint32_t f = 0, n = 2 + pick(5); f < n; ++f)
              p += "    <" + prefix + ":F" + std::to_string(f) + ">" +
                   text(2 + pick(8)) + "</" + prefix + ":F" +
                   std::to_string(f) + ">\n";
            p += "   </" + name + ">\n";
            break;
          }
          case 4: {
            p += "   <" + name + ">\n    <rdf:Alt>\n";
            // n is 1 to 4, which stays inside the five entries of kLangs, and starting at 0 puts
            // x-default first, where XMP expects it.
            for (uint32_t i = 0, n = 1 + pick(4); i < n; ++i)
              p += "     <rdf:li xml:lang=\"" + std::string(kLangs[i]) + "\">" +
                   text(6 + pick(24)) + "</rdf:li>\n";
            p += "    </rdf:Alt>\n   </" + name + ">\n";
            break;
          }
          default: {
            // A history: a sequence of small structs.
            p += "   <" + name + ">\n    <rdf:Seq>\n";
            // Gives 3 to 12 entries of four fields each, the deepest nesting in this packet.
            for (uint32_t i = 0, n = 3 + pick(10); i < n; ++i) {
              p += "     <rdf:li rdf:parseType=\"Resource\">\n";
              for (uint32_t f = 0; f < 4; ++f)
                p += "      <" + prefix + ":H" + std::to_string(f) + ">" +
                     text(3 + pick(10)) + "</" + prefix + ":H" +
                     std::to_string(f) + ">\n";
              p += "     </rdf:li>\n";
            }
            p += "    </rdf:Seq>\n   </" + name + ">\n";
            break;
          }
        }
      }
      p += "  </rdf:Description>\n";
    }
    p += " </rdf:RDF>\n</x:xmpmeta>\n";
    // The "w" marks the packet as one that may be edited in place.
    p += "<?xpacket end=\"w\"?>";
    return p;
  }();
  return packet;
}

const std::string& PacketOf(int64_t which) {
  return which == 0 ? SamplePacket() : RealisticPacket();
}

void BM_XMPSerialize(benchmark::State& state) {
  const XMPMeta& meta = SampleObject();
  const auto options = XMP_OptionBits(state.range(0));
  // Every pass writes the same object with the same options, so the length of the last pass stands
  // for all of them in the throughput.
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

// Argument 0: the many-siblings packet; 1: the realistic one.
void BM_XMPParse(benchmark::State& state) {
  // Either packet's builder runs XMPMeta::Initialize first, so the toolkit is ready before the
  // first parse.
  const std::string& packet = PacketOf(state.range(0));
  for (auto _ : state) {
    // A fresh object per pass: its construction and the teardown of the whole tree are part of the
    // measured time.
    XMPMeta meta;
    meta.ParseFromBuffer(packet.data(), packet.size(), 0);
    benchmark::DoNotOptimize(meta.tree.children.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(packet.size()));
}
BENCHMARK(BM_XMPParse)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The handlers do nothing, but registering them makes expat prepare their arguments, as it must
// for a real consumer.
void XMLCALL OnStartElement(void*, const XML_Char*, const XML_Char**) {}
void XMLCALL OnEndElement(void*, const XML_Char*) {}
void XMLCALL OnCharacterData(void*, const XML_Char*, int) {}
void XMLCALL OnStartNamespace(void*, const XML_Char*, const XML_Char*) {}
void XMLCALL OnEndNamespace(void*, const XML_Char*) {}

void BM_ExpatOnly(benchmark::State& state) {
  const std::string& packet = PacketOf(state.range(0));
  for (auto _ : state) {
    // Creates a namespace-aware parser that reports names as URI, '@', local name. It is made anew
    // in each pass because a parser handles a single document.
    XML_Parser parser = XML_ParserCreateNS(nullptr, '@');
    XML_SetElementHandler(parser, OnStartElement, OnEndElement);
    XML_SetCharacterDataHandler(parser, OnCharacterData);
    XML_SetNamespaceDeclHandler(parser, OnStartNamespace, OnEndNamespace);
    // The final 1 says that this is the last piece of input, so an unfinished document is reported
    // as an error.
    const XML_Status status =
        XML_Parse(parser, packet.data(), int(packet.size()), 1);
    if (status != XML_STATUS_OK)
      state.SkipWithError("expat rejected the packet");
    XML_ParserFree(parser);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(packet.size()));
}
BENCHMARK(BM_ExpatOnly)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Expects the user data to point to a size_t, which the caller sets with XML_SetUserData before
// parsing.
void XMLCALL CountElement(void* data, const XML_Char*, const XML_Char**) {
  ++*static_cast<size_t*>(data);
}

// The realistic packet's shape: bytes, elements and top-level properties
// (the toolkit must accept it in full).
void BM_XMPRealisticPacketSize(benchmark::State& state) {
  const std::string& packet = RealisticPacket();
  XMPMeta meta;
  meta.ParseFromBuffer(packet.data(), XMP_StringLen(packet.size()), 0);
  size_t nodes = 0;
  // The tree's first level holds the schemas and the second their properties. A schema of the
  // realistic packet brings 12 attributes and 60 elements, so 72 properties when parsed in full.
  for (const auto& schema : meta.tree.children)
    nodes += schema->children.size();
  size_t elements = 0;
  XML_Parser parser = XML_ParserCreateNS(nullptr, '@');
  XML_SetUserData(parser, &elements);
  XML_SetStartElementHandler(parser, CountElement);
  // This count includes the wrappers, list items and struct fields but not the attributes, so it
  // differs from the property count.
  XML_Parse(parser, packet.data(), int(packet.size()), 1);
  XML_ParserFree(parser);
  for (auto _ : state) benchmark::DoNotOptimize(nodes);
  state.counters["bytes"] = double(packet.size());
  state.counters["elements"] = double(elements);
  state.counters["top_props"] = double(nodes);
}
// The results are the counters, not the time, so one iteration is enough.
BENCHMARK(BM_XMPRealisticPacketSize)->Iterations(1);

}  // namespace
