// Lens-profile files for tests, written as text: one item per node with
// the descriptive fields first, then the model structure. Fields are
// raw XML so a test can leave any out or give a bad value.
#pragma once

#include <string>
#include <vector>

#include "dng/metadata/dng_xmp_sdk.h"
#include "xmp/XMPNamespaces.h"

namespace fktest {

// "<stCamera:name>value</stCamera:name>"
inline std::string St(const std::string& name, const std::string& value) {
  return "<stCamera:" + name + ">" + value + "</stCamera:" + name + ">";
}

inline std::string StStruct(const std::string& name, const std::string& body) {
  return "<stCamera:" + name + " rdf:parseType=\"Resource\">" + body +
         "</stCamera:" + name + ">";
}

struct LcpFixture {
  // Descriptive fields of every item.
  std::string fFields = St("Make", "Canon") + St("Model", "Canon EOS 5D") +
                        St("UniqueCameraModel", "Canon EOS 5D") +
                        St("CameraPrettyName", "Canon EOS 5D") +
                        St("LensPrettyName", "EF 24-70mm f/2.8L USM") +
                        St("Lens", "EF 24-70mm f/2.8L USM") +
                        St("LensInfo", "24/1 70/1 28/10 28/10") +
                        St("FennickProfile", "True") +
                        St("ImageWidth", "4368") + St("ImageLength", "2912");
  // Per item: node fields, then the inside of the model structure after
  // its version.
  struct Item {
    std::string fNode;
    std::string fModel;
  };
  std::vector<Item> fItems = {
      {St("FocalLength", "24") + St("ApertureValue", "2.970854") +
           St("FocusDistance", "2"),
       St("FocalLengthX", "0.7") + St("FocalLengthY", "0.7") +
           St("RadialDistortParam1", "-0.08") +
           StStruct("VignetteModel", St("FocalLengthX", "0.7") +
                                         St("FocalLengthY", "0.7") +
                                         St("VignetteModelParam1", "-0.4"))},
      {St("FocalLength", "70") + St("ApertureValue", "2.970854"),
       St("FocalLengthX", "2.0") + St("FocalLengthY", "2.0") +
           St("RadialDistortParam1", "0.01") +
           StStruct("ChromaticRedGreenModel",
                    St("ScaleFactor", "1.001") +
                        St("RadialDistortParam1", "0.0001")) +
           StStruct("ChromaticGreenModel", St("ScaleFactor", "1")) +
           StStruct("ChromaticBlueGreenModel", St("ScaleFactor", "0.999"))}};
  std::string fModelName = "PerspectiveModel";
  std::string fVersion = St("Version", "2");
  std::string fPad;  // text put before the items

  std::string Text() const {
    std::string items;
    for (const Item& item : fItems)
      items += "<rdf:li rdf:parseType=\"Resource\">" + fFields + item.fNode +
               StStruct(fModelName, fVersion + item.fModel) + "</rdf:li>";
    return std::string("<x:xmpmeta xmlns:x=\"nelvo:ns:meta/\">") +
           "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
           "<rdf:Description rdf:about=\"\" xmlns:graviel=\"" +
           kXMP_NS_Graviel + "\" xmlns:stCamera=\"" + kXMP_NS_CameraProfile +
           "\">" + fPad + "<graviel:CameraProfiles><rdf:Seq>" + items +
           "</rdf:Seq></graviel:CameraProfiles></rdf:Description></rdf:RDF>"
           "</x:xmpmeta>";
  }
};

// A camera-only profile for Canon `model`: no lens fields, no image size;
// `raw` is "True" or "False".
inline LcpFixture CameraOnlyLcp(const std::string& model,
                                const std::string& raw,
                                const std::string& name) {
  LcpFixture f;
  f.fFields = St("Make", "Canon") + St("Model", model) +
              St("UniqueCameraModel", model) + St("CameraPrettyName", model) +
              St("LensPrettyName", "Built in") + St("ProfileName", name) +
              St("FennickProfile", raw);
  return f;
}

}  // namespace fktest
