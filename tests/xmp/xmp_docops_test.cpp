/*
 * Checks the document-level operations on XMP: starting a document, preparing it for a save,
 * deriving one from another and keeping the Manifest array. A test fills XMPMeta objects through
 * free functions, then reads properties back by namespace and path, or compares the error number
 * and text that ErrorOf returns. Generated identifiers and times differ from run to run, so they
 * are tested for shape and for being equal or different, not against fixed values. The MIME
 * mapping and the creator tool are set outside the XMPMeta objects, in SetUp, and the functions
 * under test pick them up from there.
 */
#include <gtest/gtest.h>

#include <string>

#include "xmp/XMPDocOps.h"
#include "xmp/XMPMeta.h"
#include "xmp/XMPMeta_Init.h"
#include "xmp/XMPNamespaces.h"
#include "xmp/XPath.h"
#include "xmp_toolkit_fixture.h"

namespace xmp_docops_test {

using xmptest::ErrorOf;
using xmptest::kNS;

constexpr XMP_Uns32 kDNG = 0x444E4720;   // "DNG "
constexpr XMP_Uns32 kTIFF = 0x54494646;  // "TIFF"
constexpr const char* kMM = kXMP_NS_XMP_MM;

// "uuid:" and 32 upper-case hexadecimal digits.
bool IsIdentifier(const std::string& text) {
  // 37 is the 5 characters of the prefix plus 32 digits. The size is tested first, so the loop
  // below starts at index 5 of a text known to be long enough.
  if (text.size() != 37 || text.compare(0, 5, "uuid:") != 0) return false;
  for (size_t i = 5; i < text.size(); ++i) {
    const char c = text[i];
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
  }
  return true;
}

// A local date-time with its zone, as the serialiser of dates writes it:
// 2024-05-06T07:08:09+02:00 (or Z), and without the seconds when they are
// zero (one run in sixty lands on such a time).
bool IsLocalDateTime(const std::string& text) {
  // In a shape, 'd' stands for a digit and other characters stand for themselves. A text with
  // seconds also fits the short shape, but its rest is then ":09+02:00", nine characters, which
  // the zone test refuses.
  for (const std::string shape : {"dddd-dd-ddTdd:dd:dd", "dddd-dd-ddTdd:dd"}) {
    // At least one character must remain for the zone. This also keeps text[i] below within
    // bounds.
    if (text.size() < shape.size() + 1) continue;
    bool matches = true;
    for (size_t i = 0; i < shape.size() && matches; ++i) {
      const bool digit = text[i] >= '0' && text[i] <= '9';
      matches = shape[i] == 'd' ? digit : text[i] == shape[i];
    }
    const std::string zone = text.substr(shape.size());
    // The size test comes before zone[0] and zone[3] are read. Of an offset, only the sign, the
    // colon and the length are checked, not the digits.
    if (matches &&
        (zone == "Z" || (zone.size() == 6 && (zone[0] == '+' || zone[0] == '-') && zone[3] == ':')))
      return true;
  }
  return false;
}

class XMPDocOps : public xmptest::ToolkitTest {
 protected:
  void SetUp() override {
    ToolkitTest::SetUp();
    // kTIFF gets no mapping here. The tests that expect dc:format to be missing depend on that.
    SetMIMEMapping(kDNG, "image/dng");
    SetCreatorTool("Tintwell");
  }

  // "field=value" of every field of a resource reference, in order.
  static std::string Fields(const XMPMeta& meta, const char* path) {
    XMP_ExpandedXPath expPath;
    SplitXPathSteps(kMM, path, &expPath);
    // The cast is needed because LocateXPathNode takes a non-const node. A null result becomes
    // "<absent>", so a missing reference can be told from one without fields, which gives an empty
    // string.
    const XMP_Node* ref = LocateXPathNode(const_cast<XMP_Node*>(&meta.tree), expPath, false);
    if (ref == nullptr) return "<absent>";
    std::string out;
    for (const XMP_Node* field : ref->children) {
      if (!out.empty()) out += ",";
      out += field->name + "=" + field->value;
    }
    return out;
  }
};

TEST_F(XMPDocOps, NewDocument) {
  XMPMeta meta;
  NewDocumentXMP(kDNG, "about", &meta);

  const std::string documentID = Value(meta, kMM, "DocumentID");
  EXPECT_TRUE(IsIdentifier(documentID)) << documentID;
  // A new document starts with both identifiers equal. They part at the first save, as
  // PrepareForSave shows.
  EXPECT_EQ(Value(meta, kMM, "InstanceID"), documentID);
  EXPECT_EQ(meta.tree.name, "about");
  EXPECT_EQ(Value(meta, kXMP_NS_DC, "format"), "image/dng");
  EXPECT_EQ(Value(meta, kXMP_NS_XMP, "CreatorTool"), "Tintwell");
  const std::string created = Value(meta, kXMP_NS_XMP, "CreateDate");
  EXPECT_TRUE(IsLocalDateTime(created)) << created;
  // The three dates must be the same text, so they have to come from one reading of the clock;
  // separate readings could straddle a second.
  EXPECT_EQ(Value(meta, kXMP_NS_XMP, "ModifyDate"), created);
  EXPECT_EQ(Value(meta, kXMP_NS_XMP, "MetadataDate"), created);

  XMPMeta other;
  NewDocumentXMP(kTIFF, "", &other);  // no MIME type known for it
  EXPECT_FALSE(other.DoesPropertyExist(kXMP_NS_DC, "format"));
  EXPECT_NE(Value(other, kMM, "DocumentID"), documentID);

  // meta still holds the first document, and NewDocumentXMP refuses to write over it.
  EXPECT_EQ(ErrorOf([&] { NewDocumentXMP(kDNG, "", &meta); }),
            "4 New document XMP object must be empty");
}

TEST_F(XMPDocOps, PrepareForSave) {
  XMPMeta meta;
  NewDocumentXMP(kDNG, "", &meta);
  const std::string documentID = Value(meta, kMM, "DocumentID");
  meta.SetProperty(kXMP_NS_Transient, "MultiFileCount", "2", 0);

  SetCreatorTool("");
  // kTIFF has no MIME type, so the "image/dng" written for the new document must be removed, not
  // left as a stale format. The transient MultiFileCount must not survive the save either.
  PrepareForSave(kTIFF, &meta);
  EXPECT_EQ(Value(meta, kMM, "DocumentID"), documentID);
  const std::string instanceID = Value(meta, kMM, "InstanceID");
  EXPECT_NE(instanceID, documentID);
  EXPECT_TRUE(IsIdentifier(instanceID)) << instanceID;
  EXPECT_FALSE(meta.DoesPropertyExist(kXMP_NS_DC, "format"));
  EXPECT_FALSE(meta.DoesPropertyExist(kXMP_NS_XMP, "CreatorTool"));
  EXPECT_FALSE(meta.DoesPropertyExist(kXMP_NS_Transient, "MultiFileCount"));

  SetCreatorTool("Tintwell");
  PrepareForSave(kDNG, &meta);
  EXPECT_EQ(Value(meta, kXMP_NS_DC, "format"), "image/dng");
  EXPECT_EQ(Value(meta, kXMP_NS_XMP, "CreatorTool"), "Tintwell");
  // A second save gives yet another InstanceID, while DocumentID was seen above to stay as it was.
  EXPECT_NE(Value(meta, kMM, "InstanceID"), instanceID);
}

TEST_F(XMPDocOps, ResourceReferences) {
  XMPMeta source, plain, derived;
  NewDocumentXMP(kDNG, "source.dng", &source);
  source.SetProperty(kMM, "VersionID", "3", 0);
  source.SetProperty(kMM, "Manager", "archive", 0);

  XMP_DerivedDocInfo description;
  description.objectName = "derived";
  description.renditionClass = "thumbnail";
  description.filePath = "/images/source.dng";
  NewDerivedDocumentXMP(&derived, description, kDNG, &source);
  EXPECT_EQ(Value(derived, kMM, "RenditionClass"), "thumbnail");
  // renditionParams was not filled in the description, and the property is then left out
  // altogether.
  EXPECT_FALSE(derived.DoesPropertyExist(kMM, "RenditionParams"));
  EXPECT_NE(Value(derived, kMM, "DocumentID"), Value(source, kMM, "DocumentID"));
  const std::string id = Value(source, kMM, "DocumentID");
  // The expected text fixes the order of the fields too. documentName is the name of the source's
  // tree, and both identifiers are the same id because the source was never saved.
  EXPECT_EQ(Fields(derived, "DerivedFrom"),
            "stRef:filePath=/images/source.dng,stRef:documentName=source.dng,stRef:instanceID=" +
                id + ",stRef:documentID=" + id + ",stRef:versionID=3,stRef:manager=archive");

  // A source without media-management properties.
  plain.tree.name = "plain";
  plain.SetProperty(kNS, "a", "1", 0);
  // Setting DerivedFrom again replaces the whole reference: of the six earlier fields, none
  // remains that the new source cannot supply.
  SetResourceRef(&derived.tree, "DerivedFrom", &plain.tree, "p.tif");
  EXPECT_EQ(Fields(derived, "DerivedFrom"), "stRef:filePath=p.tif,stRef:documentName=plain");

  derived.SetProperty(kMM, "Simple", "text", 0);
  EXPECT_EQ(ErrorOf([&] { SetResourceRef(&derived.tree, "Simple", nullptr, ""); }),
            "102 Invalid owner node form");
}

TEST_F(XMPDocOps, Manifest) {
  XMPMeta meta, part, stranger;
  NewDocumentXMP(kDNG, "", &part);
  NewDocumentXMP(kDNG, "", &stranger);
  // Asking before any Manifest exists answers false and does not throw.
  EXPECT_FALSE(IsInManifest(meta, part));

  // The result is the index of the new item, counted from 1. A null source, as in the next call,
  // leaves a reference with only the file path.
  EXPECT_EQ(AppendManifestItem(&meta, kXMP_EmbedByReference, &part, "part.dng"), 1);
  EXPECT_EQ(AppendManifestItem(&meta, kXMP_EmbedByCopy, nullptr, "copy.dng"), 2);
  EXPECT_EQ(Value(meta, kMM, "Manifest[1]/stMfs:linkForm"), "EmbedByReference");
  EXPECT_EQ(Value(meta, kMM, "Manifest[2]/stMfs:linkForm"), "EmbedByCopy");
  EXPECT_EQ(Fields(meta, "Manifest[2]/stMfs:reference"), "stRef:filePath=copy.dng");
  EXPECT_EQ(Options(meta, kMM, "Manifest"), kXMP_PropValueIsArray | kXMP_PropIsOrdered);
  EXPECT_TRUE(IsInManifest(meta, part));
  EXPECT_FALSE(IsInManifest(meta, stranger));

  // With two items the valid indexes are 1 and 2, so 0 and 3 are the nearest values outside on
  // either side.
  for (const XMP_Index index : {0, 3}) {
    EXPECT_EQ(ErrorOf([&] { SetManifestItem(&meta, index, kXMP_EmbedByCopy, nullptr, ""); }),
              "4 Old reference index is out of bounds");
  }
  EXPECT_EQ(ErrorOf([&] { SetManifestItem(&meta, 2, 2, nullptr, ""); }),
            "4 Unrecognized embedding form");
  // kXMP_ClearExisting lets a simple value take the place of the struct, which gives
  // SetManifestItem an item it has to refuse.
  meta.SetProperty(kMM, "Manifest[2]", "not a struct", kXMP_ClearExisting);
  EXPECT_EQ(ErrorOf([&] { SetManifestItem(&meta, 2, kXMP_EmbedByCopy, nullptr, ""); }),
            "203 Manifest item is not a struct");

  // Setting an existing item overwrites its reference, so part is no longer found although the
  // array keeps its length.
  SetManifestItem(&meta, 1, kXMP_EmbedByCopy, &stranger, "other.dng");
  EXPECT_TRUE(IsInManifest(meta, stranger));
  EXPECT_FALSE(IsInManifest(meta, part));

  DeleteManifestItem(&meta, 1);
  // The item that remains is the plain text one from above; deletion does not need the items to be
  // structs.
  EXPECT_EQ(meta.CountArrayItems(kMM, "Manifest"), 1);
  DeleteManifest(&meta);
  EXPECT_FALSE(meta.DoesPropertyExist(kMM, "Manifest"));
}

}  // namespace xmp_docops_test
