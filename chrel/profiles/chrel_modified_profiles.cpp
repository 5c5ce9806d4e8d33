/*
 * Builds new profiles out of an existing one: gray, matrix, one-way lut and two-way lut versions,
 * plus a device link of its tone curves. The modified profiles share one path: a copied header
 * with a new class and PCS, the colour tags of that kind, and then ChrelFinishModifiedProfile,
 * which adds the text and informational tags and the root ID and produces the bytes. Sources a
 * builder can't handle end as kChrelUnsupportedProfile, some by way of a false return. Curve
 * tables taken from a source are released here on success and on failure.
 */
#include "chrel/profiles/chrel_modified_profiles.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

#include "chrel/core/chrel_globals.h"
#include "chrel/core/chrel_pooled.h"
#include "chrel/core/chrel_spaces.h"
#include "chrel/core/chrel_status.h"
#include "chrel/icc/chrel_pair_transform.h"
#include "chrel/icc/chrel_profile_analysis.h"
#include "chrel/icc/icc_step_matrix.h"
#include "chrel/io/chrel_stream.h"
#include "chrel/profiles/chrel_builtin_profiles.h"
#include "chrel/profiles/chrel_device_links.h"
#include "chrel/profiles/chrel_profile.h"
#include "chrel/profiles/chrel_profile_kinds.h"
#include "chrel/profiles/chrel_text_tags.h"
#include "chrel/profiles/chrel_transform_tag.h"
#include "chrel/text/chrel_string.h"
#include "chrel/transforms/chrel_transform.h"

namespace chrel {

namespace {

// A tag to carry over and the element type it must have to be copied byte for byte.
struct InfoTag {
  uint32_t signature;
  uint32_t type;
};

constexpr uint32_t ModifiedSig(const char (&text)[5]) {
  return ChrelFourCC(text);
}

// Tags that describe the device or the viewing conditions and not the colour transform. An entry
// listed as "desc" is converted when its type differs; another entry with an unexpected type is
// dropped.
constexpr InfoTag kInfoTags[] = {
    {ModifiedSig("calt"), ModifiedSig("dtim")},
    {ModifiedSig("targ"), ModifiedSig("text")},
    {ModifiedSig("chad"), ModifiedSig("sf32")},
    {ModifiedSig("chrm"), ModifiedSig("chrm")},
    {ModifiedSig("dmnd"), ModifiedSig("desc")},
    {ModifiedSig("dmdd"), ModifiedSig("desc")},
    {ModifiedSig("lumi"), ModifiedSig("XYZ ")},
    {ModifiedSig("meas"), ModifiedSig("meas")},
    {ModifiedSig("bkpt"), ModifiedSig("XYZ ")},
    {ModifiedSig("wtpt"), ModifiedSig("XYZ ")},
    {ModifiedSig("scrd"), ModifiedSig("desc")},
    {ModifiedSig("scrn"), ModifiedSig("scrn")},
    {ModifiedSig("tech"), ModifiedSig("sig ")},
    {ModifiedSig("bfd "), ModifiedSig("bfd ")},
    {ModifiedSig("vued"), ModifiedSig("desc")},
    {ModifiedSig("view"), ModifiedSig("view")},
};

// Holds the ID of the profile at the start of a chain of copies.
constexpr uint32_t kRootIDTag = ChrelFourCC("NL01");

// Writes another tag's element under a signature of its own.
class CRenamedTag : public CProfileTag {
 public:
  CRenamedTag(uint32_t signature, std::unique_ptr<CProfileTag> inner)
      : CProfileTag(signature), fInner(std::move(inner)) {}
  uint32_t GetSize() const override { return fInner->GetSize(); }
  void Write(ChrelStream& stream) const override { fInner->Write(stream); }

 private:
  std::unique_ptr<CProfileTag> fInner;
};

// The whole element, including its type signature. A size of 0 gives an empty vector without a
// read.
std::vector<uint8_t> TagBytes(ChrelProfile& profile, uint32_t signature) {
  std::vector<uint8_t> bytes(profile.TagSize(signature));
  if (!bytes.empty())
    profile.ReadData(profile.FindTag(signature), uint32_t(bytes.size()),
                     bytes.data());
  return bytes;
}

// Runs `work`; failures other than resource failures leave nothing.
template <class F>
void Tolerating(F&& work) {
  // Optional parts of a profile go through here, so damage in one of them costs that part and not
  // the whole copy. Resource errors are passed on, as are exceptions that aren't ChrelException.
  try {
    work();
  } catch (const ChrelException& e) {
    if (ChrelIsResourceError(e.Code())) throw;
  }
}

ChrelProfileHeader CopiedHeader(ChrelProfile& source, uint32_t deviceClass,
                                uint32_t pcs) {
  // Fields other than the class and PCS come from the source, as adjusted by
  // ChrelPrepareCopiedHeader.
  ChrelProfileHeader header = source.Header();
  ChrelPrepareCopiedHeader(header);
  header.deviceClass = deviceClass;
  header.pcs = pcs;
  return header;
}

bool SameTable(const ChrelCurveTable& a, const ChrelCurveTable& b) {
  // Count and entry width are compared first, which keeps memcmp within both tables. Equality is
  // by bytes, so the same curve at another resolution counts as different.
  return a.count == b.count && a.bytesPerEntry == b.bytesPerEntry &&
         std::memcmp(a.data, b.data, size_t(a.count) * a.bytesPerEntry) == 0;
}

}  // namespace

// Carries an element unchanged: the bytes already begin with the type signature, and Write adds
// nothing to them.
CCloneTag::CCloneTag(uint32_t signature, std::vector<uint8_t> bytes)
    : CProfileTag(signature), fBytes(std::move(bytes)) {}

void CCloneTag::Write(ChrelStream& stream) const {
  stream.Write(uint32_t(fBytes.size()), fBytes.data());
}

// A first filter by version, class, space and direction. Passing it doesn't promise success with
// every builder: a Lab source passes, yet ChrelMakeModifiedInputProfile takes gray and RGB alone
// and throws for it.
bool ChrelCanMakeModifiedProfile(ChrelProfile& source) {
  const uint32_t major = source.MajorVersion();
  const uint32_t cls = source.DeviceClass();
  const uint32_t space = source.ColorSpace();
  return major >= 2 && major <= 4 &&
         (cls == ChrelFourCC("mntr") || cls == ChrelFourCC("prtr") ||
          cls == ChrelFourCC("scnr") || cls == ChrelFourCC("spac")) &&
         (space == kChrelSpaceCMYK || space == kChrelSpaceGray ||
          space == kChrelSpaceLab || space == kChrelSpaceRGB) &&
         source.CanConvertToPCS();
}

ChrelProfileBytes ChrelFinishModifiedProfile(ChrelProfileWriter& writer,
                                             ChrelProfile& source) {
  ChrelGlobals* context = source.Owner();
  ChrelRef<ChrelString> description(source.Description());
  if (!description.Get()) ThrowChrelException(kChrelBadProfile);
  CDescriptionTag desc(description.Get(), nullptr);
  desc.SetPrefix("Modified ");
  writer.AddTag(&desc);

  ChrelRef<ChrelString> notice;
  Tolerating([&] { notice.Set(source.Copyright()); });
  std::unique_ptr<CTextTag> copyright;
  if (notice.Get() && notice->SingleByte() && *notice->SingleByte()) {
    copyright =
        std::make_unique<CTextTag>(ChrelFourCC("cprt"), notice->SingleByte());
    copyright->SetSuffix(" - Modified by Chrel");
    writer.AddTag(copyright.get());
  }

  std::vector<std::unique_ptr<CProfileTag>> info;
  // The descriptions point into these strings.
  std::vector<std::unique_ptr<ChrelRef<ChrelString>>> texts;
  for (const InfoTag& t : kInfoTags) {
    const uint32_t signature = t.signature;
    const uint32_t type = t.type;
    if (!source.HasTag(signature)) continue;
    // The expected type is cloned as it is. A version 4 source, for instance, has "dmnd" as
    // multi-language text, so it takes the second branch and is rewritten as "desc".
    if (source.TagType(signature) == type) {
      info.push_back(
          std::make_unique<CCloneTag>(signature, TagBytes(source, signature)));
    } else if (type == ChrelFourCC("desc")) {
      // Another text form becomes a version 2 description.
      Tolerating([&] {
        const std::vector<uint8_t> bytes = TagBytes(source, signature);
        auto text =
            std::make_unique<ChrelRef<ChrelString>>(ChrelParseDescriptionTag(
                context, bytes.data(), uint32_t(bytes.size()),
                source.Platform()));
        auto inner = std::make_unique<CDescriptionTag>(text->Get(), nullptr);
        info.push_back(
            std::make_unique<CRenamedTag>(signature, std::move(inner)));
        texts.push_back(std::move(text));
      });
    }
  }
  for (auto& tag : info) writer.AddTag(tag.get());

  // A copy of a copy names the first source.
  uint8_t id[16];
  // The stored form is an 8-byte element header followed by the 16-byte ID, 24 bytes in all. With
  // any other size or type the source counts as the root and its own ID is used.
  if (source.TagSize(kRootIDTag) == 24 &&
      source.TagType(kRootIDTag) == ChrelFourCC("data")) {
    source.ReadData(source.FindTag(kRootIDTag) + 8, 16, id);
  } else {
    source.ProfileID(id);
  }
  CIDTag root(kRootIDTag, id);
  writer.AddTag(&root);
  return writer.MakeProfileBytes();
}

// Writes the three colorants and the tone curves with XYZ as the PCS. The curves in `data` stay
// the caller's to release.
ChrelProfileBytes ChrelMakeModifiedMatrixProfile(ChrelProfile& source,
                                                 ChrelMatrixTRCData& data,
                                                 uint32_t deviceClass) {
  ChrelProfileWriter writer(source.Owner(),
                            CopiedHeader(source, deviceClass, kChrelSpaceXYZ));
  ChrelMatrix3by4 colorants = data.colorants;
  // Rounds a copy to steps of 1/65536, the resolution of the s15Fixed16 numbers in an XYZ tag, and
  // leaves the caller's matrix as it was.
  colorants.Quantize(65536);
  const uint32_t names[3] = {ModifiedSig("rXYZ"), ModifiedSig("gXYZ"),
                             ModifiedSig("bXYZ")};
  std::unique_ptr<CXYZTag> xyz[3];
  // The matrix has a column per colorant, so c picks the column and the rows give X, Y and Z.
  for (int c = 0; c < 3; ++c)
    xyz[c] = std::make_unique<CXYZTag>(names[c], colorants.c[0][c],
                                       colorants.c[1][c], colorants.c[2][c]);
  std::unique_ptr<CTRCTag> trc[3];
  // When the three curves agree, one element is listed under the three signatures. If just two
  // agree, three separate elements are written.
  if (SameTable(data.curves[1], data.curves[0]) &&
      SameTable(data.curves[2], data.curves[0])) {
    trc[0] = std::make_unique<CTRCTag>(ChrelFourCC("rTRC"), ChrelFourCC("gTRC"),
                                       ChrelFourCC("bTRC"));
    trc[0]->SetTable(&data.curves[0], 0);
  } else {
    const uint32_t trcNames[3] = {ModifiedSig("rTRC"), ModifiedSig("gTRC"),
                                  ModifiedSig("bTRC")};
    for (int c = 0; c < 3; ++c) {
      trc[c] = std::make_unique<CTRCTag>(trcNames[c]);
      trc[c]->SetTable(&data.curves[c], 0);
    }
  }
  for (auto& tag : xyz) writer.AddTag(tag.get());
  for (auto& tag : trc)
    if (tag) writer.AddTag(tag.get());
  return ChrelFinishModifiedProfile(writer, source);
}

// A gray profile needs one tone curve and no colorants. The curve is borrowed and must last until
// this returns.
ChrelProfileBytes ChrelMakeModifiedGrayProfile(ChrelProfile& source,
                                               const ChrelCurveTable& curve,
                                               uint32_t deviceClass) {
  ChrelProfileWriter writer(source.Owner(),
                            CopiedHeader(source, deviceClass, kChrelSpaceXYZ));
  CTRCTag gray(ChrelFourCC("kTRC"));
  gray.SetTable(&curve, 0);
  writer.AddTag(&gray);
  return ChrelFinishModifiedProfile(writer, source);
}

// Makes a scanner-class profile from the curves of intent 1: one curve for gray, three and a
// matrix for RGB. Each branch owns the curves it extracted and releases them before returning or
// rethrowing.
ChrelProfileBytes ChrelMakeModifiedInputProfile(ChrelGlobals* context,
                                                ChrelProfile& source) {
  const uint32_t space = source.ColorSpace();
  if (space == kChrelSpaceGray) {
    ChrelGrayTRCData gray;
    if (!ChrelMakeGrayTRCFromProfile(source, 1, gray))
      ThrowChrelException(kChrelUnsupportedProfile);
    try {
      ChrelProfileBytes bytes =
          ChrelMakeModifiedGrayProfile(source, gray.curve, ChrelFourCC("scnr"));
      FreeToneCurves(context, &gray.curve, 1);
      return bytes;
    } catch (...) {
      FreeToneCurves(context, &gray.curve, 1);
      throw;
    }
  }
  if (space == kChrelSpaceRGB) {
    ChrelMatrixTRCData data;
    if (!ChrelMakeMatrixTRCFromProfile(source, 1, data))
      ThrowChrelException(kChrelUnsupportedProfile);
    try {
      ChrelProfileBytes bytes =
          ChrelMakeModifiedMatrixProfile(source, data, ChrelFourCC("scnr"));
      FreeToneCurves(context, data.curves, 3);
      return bytes;
    } catch (...) {
      FreeToneCurves(context, data.curves, 3);
      throw;
    }
  }
  ThrowChrelException(kChrelUnsupportedProfile);
}

// One-way version with a single A2B0 tag, taken from the transform to the PCS for intent 1. It
// returns false, with `result` untouched, when the source gives no such lut.
bool ChrelMakeModifiedInputLutProfile(ChrelProfile& source,
                                      ChrelProfileBytes& result) {
  ChrelLutDescription lut(source.Owner());
  if (!ChrelExportLutFromProfile(source, 1, true, lut)) return false;
  ChrelProfileWriter writer(
      source.Owner(),
      CopiedHeader(source, ModifiedSig("scnr"), source.ConnectionSpace()));
  CTransformTag tag(ModifiedSig("A2B0"));
  tag.SetFromLutDescription(lut);
  writer.AddTag(&tag);
  result = ChrelFinishModifiedProfile(writer, source);
  return true;
}

namespace {

// Three luts of one direction, for intents 0, 1 and 2: a lut equal to an
// earlier one is listed under that one's tag.
class IntentTags {
 public:
  IntentTags(const std::unique_ptr<ChrelLutDescription> (&luts)[3],
             const uint32_t (&signatures)[3]) {
    // owner[i] is the index of the lut whose tag intent i uses. If luts 0 and 2 are equal and 1
    // differs, the result is {0, 1, 0}: A2B0 and A2B2 share one element and A2B1 has its own.
    int owner[3] = {0, 1, 2};
    if (luts[1]->Equals(*luts[0])) owner[1] = 0;
    if (luts[2]->Equals(*luts[0]))
      owner[2] = 0;
    else if (owner[1] == 1 && luts[2]->Equals(*luts[1]))
      owner[2] = 1;
    for (int i = 0; i < 3; ++i) {
      if (owner[i] == i) {
        fTags[i] = std::make_unique<CTransformTag>(signatures[i]);
        fTags[i]->SetFromLutDescription(*luts[i]);
      } else {
        // An owner never has a higher index than its user, so its tag was created in an earlier
        // pass of this loop.
        fTags[owner[i]]->AddSignature(signatures[i]);
      }
    }
  }

  void AddTo(ChrelProfileWriter& writer) {
    // Slots of shared intents are null, because their signature sits on the owner's tag.
    for (auto& tag : fTags)
      if (tag) writer.AddTag(tag.get());
  }

 private:
  std::unique_ptr<CTransformTag> fTags[3];
};

}  // namespace

// Two-way version for the printer class: three intents in each direction plus a gamut tag. The six
// luts are exported before the writer is created, and if one export fails the function returns
// false without touching `result`.
bool ChrelMakeModifiedOutputLutProfile(ChrelProfile& source,
                                       ChrelProfileBytes& result) {
  ChrelGlobals* context = source.Owner();
  std::unique_ptr<ChrelLutDescription> toPCS[3], fromPCS[3];
  for (int intent = 0; intent < 3; ++intent) {
    toPCS[intent] = std::make_unique<ChrelLutDescription>(context);
    fromPCS[intent] = std::make_unique<ChrelLutDescription>(context);
    if (!ChrelExportLutFromProfile(source, intent, true, *toPCS[intent]) ||
        !ChrelExportLutFromProfile(source, intent, false, *fromPCS[intent]))
      return false;
  }
  ChrelProfileWriter writer(context, CopiedHeader(source, ModifiedSig("prtr"),
                                                  source.ConnectionSpace()));
  IntentTags a2b(
      toPCS, {ModifiedSig("A2B0"), ModifiedSig("A2B1"), ModifiedSig("A2B2")});
  IntentTags b2a(
      fromPCS, {ModifiedSig("B2A0"), ModifiedSig("B2A1"), ModifiedSig("B2A2")});
  a2b.AddTo(writer);
  b2a.AddTo(writer);
  ChrelLutDescription gamut(context);
  ChrelMakeGamutLutDescription(gamut, source);
  CTransformTag gamutTag(ModifiedSig("gamt"));
  gamutTag.SetFromLutDescription(gamut);
  writer.AddTag(&gamutTag);
  result = ChrelFinishModifiedProfile(writer, source);
  return true;
}

// Gray keeps the monitor class if the source has it and otherwise becomes a printer profile. Other
// spaces must be in the list below and are written as luts.
ChrelProfileBytes ChrelMakeModifiedOutputProfile(ChrelGlobals* context,
                                                 ChrelProfile& source) {
  const uint32_t space = source.ColorSpace();
  if (space == kChrelSpaceGray) {
    ChrelGrayTRCData gray;
    if (!ChrelMakeGrayTRCFromProfile(source, 1, gray))
      ThrowChrelException(kChrelUnsupportedProfile);
    const uint32_t deviceClass = source.DeviceClass() == ModifiedSig("mntr")
                                     ? ModifiedSig("mntr")
                                     : ModifiedSig("prtr");
    try {
      ChrelProfileBytes bytes =
          ChrelMakeModifiedGrayProfile(source, gray.curve, deviceClass);
      FreeToneCurves(context, &gray.curve, 1);
      return bytes;
    } catch (...) {
      FreeToneCurves(context, &gray.curve, 1);
      throw;
    }
  }
  static constexpr uint32_t kLutSpaces[] = {
      ModifiedSig("3CLR"), ModifiedSig("4CLR"), ModifiedSig("CMYK"),
      ModifiedSig("Lab "), ModifiedSig("RGB "), ModifiedSig("XYZ "),
      ModifiedSig("YCbr")};
  if (std::find(std::begin(kLutSpaces), std::end(kLutSpaces), space) ==
      std::end(kLutSpaces))
    ThrowChrelException(kChrelUnsupportedProfile);
  ChrelProfileBytes bytes;
  // The printer form needs the direction from the PCS as well. A source without it becomes a
  // one-way scanner-class profile instead.
  const bool made = source.CanConvertFromPCS()
                        ? ChrelMakeModifiedOutputLutProfile(source, bytes)
                        : ChrelMakeModifiedInputLutProfile(source, bytes);
  if (!made) ThrowChrelException(kChrelUnsupportedProfile);
  return bytes;
}

// Fills `description` with a 17 x 17 x 17 lut from the PCS to one gamut value, by running each
// grid node through a gamut check against the source. In a gamut tag 0 means in gamut, so the
// scores are turned into 0 or 0xFFFF.
void ChrelMakeGamutLutDescription(ChrelLutDescription& description,
                                  ChrelProfile& source) {
  constexpr uint32_t kPoints = 17;
  ChrelGlobals* context = description.context;
  const bool lab = source.ConnectionSpace() == ModifiedSig("Lab ");
  description.inputSpace = source.ConnectionSpace();
  description.outputSpace = ModifiedSig("GRAY");
  description.inputs = 3;
  description.outputs = 1;
  description.gridPoints = kPoints;
  description.precision = 2;

  ChrelRef<ChrelProfile> pcs(lab ? ChrelLabD50Profile(context, false)
                                 : ChrelBuiltinPCSXYZProfile(context));
  ChrelPairRequest request;
  request.source = pcs.Get();
  request.destination = &source;
  request.intent = 0;
  request.kind = kChrelGamutCheck;
  request.flags.runLength = true;
  ChrelRef<ChrelTransform> check(ChrelMakeProfilePairTransform(request));

  auto* samples = static_cast<uint16_t*>(
      context->Allocate(kPoints * kPoints * kPoints * sizeof(uint16_t)));
  // The description keeps the start of the buffer; the local pointer moves forward as samples are
  // stored.
  description.samples = samples;
  // Full scale differs by layout: the middle node, 8 of 16, is 16384 for Lab, and the last node is
  // 65535 for XYZ.
  const double scale = lab ? 32768.0 : 65535.0;
  const uint32_t layout = lab ? ModifiedSig("PLAB") : ModifiedSig("PXYZ");
  uint16_t run[kPoints * 4] = {};
  uint8_t scores[kPoints] = {};
  // Each Lock needs its Unlock, so the catch below releases it before rethrowing.
  check->Lock();
  try {
    for (uint32_t i = 0; i < kPoints; ++i) {
      for (uint32_t j = 0; j < kPoints; ++j) {
        // The third input runs fastest, as the grid order requires, and its 17 nodes go through
        // the transform in one call. The first of the four channels is held at 0.
        for (uint32_t k = 0; k < kPoints; ++k) {
          run[k * 4 + 0] = 0;
          run[k * 4 + 1] = uint16_t(ChrelRoundToInt32(i / 16.0 * scale));
          run[k * 4 + 2] = uint16_t(ChrelRoundToInt32(j / 16.0 * scale));
          run[k * 4 + 3] = uint16_t(ChrelRoundToInt32(k / 16.0 * scale));
        }
        check->ApplyToBuffers(run, scores, kPoints, layout, ModifiedSig("g8k0"),
                              false);
        for (uint32_t k = 0; k < kPoints; ++k)
          *samples++ = scores[k] < 128 ? 0xFFFF : 0;
      }
    }
  } catch (...) {
    check->Unlock();
    throw;
  }
  check->Unlock();

  // The Lab inputs reach the grid through 258-entry tables that put the
  // 8-bit L* 100 and a*/b* 0 encodings on grid nodes.
  if (lab) {
    for (uint32_t c = 0; c < 3; ++c) {
      auto* entries =
          static_cast<uint16_t*>(context->Allocate(258 * sizeof(uint16_t)));
      // L* 100 is 0xFF00 in this encoding, which falls on entry 256 of 257; with s = 257/256 that
      // entry is 65535, the last node. For a* and b*, 0 is 0x8000, and 65535/65536 brings it to
      // 32767.5, exactly node 8 of 16. The clamp is there for L* entry 257, which would otherwise
      // be 65791.
      const double s = c == 0 ? 257.0 / 256.0 : 65535.0 / 65536.0;
      for (uint32_t e = 0; e < 258; ++e)
        entries[e] = uint16_t(
            std::clamp(ChrelRoundToInt32(e / 257.0 * s * 65535.0), 0, 65535));
      description.inputTables[c] = {2, 258, entries};
    }
  }
  auto* output =
      static_cast<uint16_t*>(context->Allocate(64 * sizeof(uint16_t)));
  // Turns interpolated values between nodes back into a decision: entries 31 and 32 lie at about
  // 0.492 and 0.508 of full scale, so results below that band become 0 and those above it 0xFFFF.
  for (uint32_t e = 0; e < 64; ++e) output[e] = e < 32 ? 0 : 0xFFFF;
  description.outputTables[0] = {2, 64, output};
}

// Puts each of the source's three tone curves into a B curve of a link from the source's space to
// itself. The matrix that is extracted along with them isn't used.
ChrelProfileBytes ChrelMakeCurvesDeviceLink(ChrelGlobals* context,
                                            ChrelProfile& source,
                                            int32_t intent) {
  ChrelMatrixTRCData data;
  if (!ChrelMakeMatrixTRCFromProfile(source, intent, data))
    ThrowChrelException(kChrelUnsupportedProfile);
  ChrelCurveTable* curves = data.curves;
  try {
    std::vector<uint8_t> buffers[3];
    CLutTag lut(context, ChrelFourCC("mAB "), 3, 3, ChrelFourCC("A2B0"));
    for (int c = 0; c < 3; ++c) {
      // The tag object serves as an encoder here: its element is written to a buffer, which then
      // becomes the lut's curve. The buffers are declared outside the loop and last until the link
      // is made.
      CTRCTag trc(ChrelFourCC("curv"));
      trc.SetTable(&curves[c], 0);
      buffers[c].resize(trc.GetSize());
      ChrelPtrStream stream(buffers[c].data(), uint32_t(buffers[c].size()),
                            kChrelWritable);
      trc.Write(stream);
      lut.SetBCurve(c, buffers[c].data(), uint32_t(buffers[c].size()));
    }
    const uint32_t space = source.ColorSpace();
    ChrelProfileBytes bytes =
        ChrelMakeDeviceLink(context, space, space, lut, nullptr);
    FreeToneCurves(context, curves, 3);
    return bytes;
  } catch (...) {
    FreeToneCurves(context, curves, 3);
    throw;
  }
}

ChrelProfile* ChrelMakeCurveProfile(ChrelGlobals* context, ChrelProfile& source,
                                    int32_t intent) {
  const ChrelProfileBytes bytes =
      ChrelMakeCurvesDeviceLink(context, source, intent);
  // The link's bytes are local to this function, so the profile is made over a copy of them.
  return ChrelMakeMemoryProfileCopy(context, bytes.data(),
                                    uint32_t(bytes.size()));
}

}  // namespace chrel
