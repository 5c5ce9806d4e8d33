// Helpers of the tests that parse packets.
#pragma once

#include <string>

#include "xmp/XMPMeta.h"
#include "xmp/XMPNamespaces.h"
#include "xmp_toolkit_fixture.h"

namespace xmptest {

// Declarations of every prefix the test packets use.
inline std::string NSDecls() {
  return std::string(" xmlns:rdf='") + kXMP_NS_RDF + "' xmlns:dc='" + kXMP_NS_DC + "' xmlns:ns='" +
         kNS + "' xmlns:xap='" + kXMP_NS_XMP + "' xmlns:xapMM='" + kXMP_NS_XMP_MM +
         "' xmlns:exif='" + kXMP_NS_EXIF + "' xmlns:tiff='" + kXMP_NS_TIFF + "' xmlns:graviel='" +
         kXMP_NS_Graviel + "' xmlns:xmpDM='" + kXMP_NS_DM + "' xmlns:pxmp='" + kXMP_NS_PlainXMP +
         "' xmlns:iX='" + kXMP_NS_iX + "' xmlns:x='" + kXMP_NS_Meta + "'";
}

// rdf:RDF around the given node elements.
inline std::string RDF(const std::string& nodes) {
  return "<rdf:RDF" + NSDecls() + ">" + nodes + "</rdf:RDF>";
}

// One top-level rdf:Description holding the given property elements.
inline std::string Packet(const std::string& props, const std::string& about = "") {
  return RDF("<rdf:Description rdf:about='" + about + "'>" + props + "</rdf:Description>");
}

class ParseTest : public ToolkitTest {
 protected:
  static void Parse(XMPMeta& meta, const std::string& text, XMP_OptionBits options = 0) {
    meta.ParseFromBuffer(text.data(), text.size(), options);
  }

  // "id message" of a failing parse, or "no error"; a failed parse must
  // leave the object empty.
  static std::string ParseError(const std::string& text, XMP_OptionBits options = 0) {
    XMPMeta meta;
    const std::string error = ErrorOf([&] { Parse(meta, text, options); });
    if (error != "no error") {
      EXPECT_TRUE(meta.tree.children.empty()) << text;
      EXPECT_EQ(meta.writerVersion, 0u);
    }
    return error;
  }

  // The parsed tree as the object dump writes it; "error ..." on failure.
  static std::string Parsed(const std::string& text, XMP_OptionBits options = 0) {
    XMPMeta meta;
    const std::string error = ErrorOf([&] { Parse(meta, text, options); });
    if (error != "no error") return "error " + error;
    return Dump(meta);
  }
};

}  // namespace xmptest
