/*
 * Has the system colour library do profile-to-profile conversions. ChrelMakeExternalTransform
 * builds a key from spaces, engine, matcher, intent and profile checksums; it returns the live
 * transform with that key or makes one and has ChrelICMCreateTransform open the profiles and build
 * a system handle. At evaluation the pixels go through ChrelICMTranslate, which feeds the library
 * in pieces through a stack buffer. A handle depends on the load of the library taken when it was
 * created, so the load is given back only after the handle is deleted.
 */
#include "chrel/transforms/chrel_external_transform.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "chrel/core/chrel_engine_list.h"
#include "chrel/core/chrel_globals.h"
#include "chrel/core/chrel_spaces.h"
#include "chrel/core/chrel_status.h"
#include "chrel/icc/chrel_pair_transform.h"
#include "chrel/profiles/chrel_builtin_profiles.h"
#include "chrel/profiles/chrel_profile.h"
#include "chrel/transforms/chrel_transform_hooks.h"
#include "platform/colorlib.h"

namespace chrel {

namespace {

// The system engine needs this much stack for one call.
constexpr size_t kSystemStackNeed = 32768;

// One row ties a colour space to the record its pixels travel in and to the number the library
// knows that record by.
struct RecordRow {
  uint32_t space;
  uint32_t record;
  uint32_t colorType;
};

// Both lookups stop at the first match, one by space and the other by record. '3CLR' and 'YCbr'
// share 'CS07', so their rows must carry the same colour type: a search by record never gets to
// the second one.
constexpr RecordRow kRecords[] = {
    {ChrelFourCC("GRAY"), ChrelFourCC("CS01"), 1},
    {ChrelFourCC("RGB "), ChrelFourCC("CS02"), 2},
    {ChrelFourCC("CMYK"), ChrelFourCC("CS03"), 7},
    {ChrelFourCC("Lab "), ChrelFourCC("CS04"), 5},
    {0, ChrelFourCC("CS05"), 5},  // Lab of the 16-bit Lab profile
    {ChrelFourCC("XYZ "), ChrelFourCC("CS06"), 3},
    {ChrelFourCC("3CLR"), ChrelFourCC("CS07"), 6},
    {ChrelFourCC("YCbr"), ChrelFourCC("CS07"), 6},
    {ChrelFourCC("4CLR"), ChrelFourCC("CS08"), 7},
    {ChrelFourCC("5CLR"), ChrelFourCC("CS09"), 8},
    {ChrelFourCC("6CLR"), ChrelFourCC("CS0A"), 9},
    {ChrelFourCC("7CLR"), ChrelFourCC("CS0B"), 10},
    {ChrelFourCC("8CLR"), ChrelFourCC("CS0C"), 11},
    {ChrelFourCC("9CLR"), ChrelFourCC("CS0D"), 13},
    {ChrelFourCC("ACLR"), ChrelFourCC("CS0E"), 14},
    {ChrelFourCC("BCLR"), ChrelFourCC("CS0F"), 15},
    {ChrelFourCC("CCLR"), ChrelFourCC("CS10"), 16},
    {ChrelFourCC("DCLR"), ChrelFourCC("CS11"), 17},
    {ChrelFourCC("ECLR"), ChrelFourCC("CS12"), 18},
    {ChrelFourCC("FCLR"), ChrelFourCC("CS13"), 19},
};

// Nine channels or more; ChrelICMCreateTransform refuses such spaces unless the xCMM option is
// set.
bool IsManyChannel(uint32_t space) {
  return ChrelSpaceChannelCount(int32_t(space)) >= 9;
}

// A version 2 Lab abstract space whose lut is the identity: the system
// engine is given the 16-bit Lab profile in its place.
bool IsIdentityLabProfile(ChrelProfile& profile, uint32_t tag) {
  // The header tests come first, so the tag is opened only for the rare profile that could
  // qualify.
  if (profile.MajorVersion() != 2 || profile.ColorSpace() != kChrelSpaceLab ||
      profile.ConnectionSpace() != kChrelSpaceLab ||
      profile.DeviceClass() != ChrelFourCC("spac") || !profile.HasTag(tag))
    return false;
  try {
    // Read as bytes through the tag's own stream: the typed readers live
    // in io/, above this folder. The type signature is in ICC byte order.
    ChrelProfileTagStream s(profile, tag);
    uint8_t type[4];
    s.Read(4, type);
    if (std::memcmp(type, "mft1", 4) != 0) return false;
    // In an ICC 8-bit lut the channel counts start at byte 8, after the signature and four
    // reserved bytes.
    s.SetPosition(8);
    auto byte = [&s] {
      uint8_t value;
      s.Read(1, &value);
      return value;
    };
    // Three inputs, three outputs and two grid points per channel. The || runs left to right, so
    // the three reads follow the byte order of the tag.
    if (byte() != 3 || byte() != 3 || byte() != 2) return false;
    // Jumps over a padding byte and the nine 4-byte matrix entries (12 + 36 = 48) to the input
    // tables. The matrix is not looked at, as ICC applies it to XYZ input only.
    s.SetPosition(48);
    uint8_t table[256];
    for (int k = 0; k < 3; ++k) {
      s.Read(256, table);
      for (int j = 0; j < 256; ++j)
        if (table[j] != j) return false;
    }
    // The first channel varies slowest, so the eight nodes are read in nested order; node (1, 0,
    // 1) has to hold 255, 0, 255.
    for (int i = 0; i < 2; ++i)
      for (int j = 0; j < 2; ++j)
        for (int k = 0; k < 2; ++k) {
          uint8_t node[3];
          s.Read(3, node);
          if (node[0] != i * 255 || node[1] != j * 255 || node[2] != k * 255)
            return false;
        }
    // The three output tables follow the grid directly and must map each byte to itself, as the
    // input tables do.
    for (int k = 0; k < 3; ++k) {
      s.Read(256, table);
      for (int j = 0; j < 256; ++j)
        if (table[j] != j) return false;
    }
  } catch (const ChrelException& e) {
    // A resource failure says nothing about the profile, so it goes on to the caller instead of
    // counting as "not an identity".
    if (ChrelIsResourceError(e.Code())) throw;
    return false;  // a tag too short to read is no identity
  }
  return true;
}

bool CountsAsIdentityLab(ChrelProfile& profile, uint32_t tag, uint32_t engine,
                         uint32_t matcher) {
  if (engine == ChrelFourCC("csyn") && matcher == ChrelFourCC("ACMS"))
    return false;
  if (matcher == ChrelFourCC("NLVO")) return false;
  return IsIdentityLabProfile(profile, tag);
}

// The entry points are separate pointers, any of which may be missing. Creation asks for the full
// set before it opens a profile, so it cannot get stuck halfway for want of a call.
bool HasAllCalls(const platform::ColorLibrary& l) {
  return l.openColorProfileW && l.closeColorProfile && l.selectCMM &&
         l.createMultiProfileTransform && l.translateColors && l.checkColors &&
         l.deleteColorTransform;
}

}  // namespace

// The test for zero keeps the 'CS05' row out of this search: that record is chosen only by
// ChrelMakeExternalTransform, never from a space.
uint32_t ChrelExternalRecordOf(uint32_t space) {
  for (const RecordRow& row : kRecords)
    if (row.space != 0 && row.space == space) return row.record;
  return ChrelFourCC("null");
}

// A 'null' record from ChrelExternalRecordOf matches no row and so ends here as an exception.
uint32_t ChrelExternalColorType(uint32_t record) {
  for (const RecordRow& row : kRecords)
    if (row.record == record) return row.colorType;
  ThrowChrelException(kChrelSystemEngineError);
}

// ------------------------------------------------------------- transform

ChrelExternalTransform::ChrelExternalTransform(ChrelGlobals* context,
                                               const Key& key)
    : ChrelTransform(context, &context->fExternalTransforms,
                     kChrelNormalTransform, key.sourceSpace,
                     key.destinationSpace, key.sourceFlatXYZ,
                     key.destinationFlatXYZ, false),
      fKey(key) {
  // The reservation needs its context before ChrelICMCreateTransform starts an estimate on it.
  fReservation.context = context;
  fNativeSource[0] = ChrelExternalRecordOf(uint32_t(key.sourceSpace));
  fNativeSource[1] = fNativeSource[2] = kChrelNoLayout;
  fNativeDest[0] = ChrelExternalRecordOf(uint32_t(key.destinationSpace));
  fNativeDest[1] = kChrelNoLayout;
}

// The handle is still null when creation threw. The delete is then skipped, and with it the
// unload, since ChrelICMCreateTransform has already given back its load on the refusals it raises.
ChrelExternalTransform::~ChrelExternalTransform() {
  if (fHandle && fKey.engine == kChrelSystemEngine)
    ChrelICMDeleteTransform(fOwner, fHandle);
  fHandle = nullptr;
  fReservation.ReleaseAll();
}

bool ChrelExternalTransform::CanOptimize() {
  return ChrelOptimizedFactoryAccepts(*this);
}

void ChrelExternalTransform::EvaluateBlock(const void* source,
                                           void* destination, uint32_t count,
                                           uint32_t sourceLayout,
                                           uint32_t destinationLayout) {
  // Checked before each block, because the translation puts its own 4096-byte buffer on the stack
  // and then calls into the system.
  ChrelCheckStack(fOwner->fEvalContext, kSystemStackNeed);
  if (fKey.engine != kChrelSystemEngine)
    ThrowChrelException(kChrelUnknownEngine);
  ChrelICMTranslate(fOwner, fHandle, source, destination, sourceLayout,
                    destinationLayout, count);
}

// ---------------------------------------------------------------- making

ChrelTransform* ChrelMakeExternalTransform(ChrelProfile* source,
                                           ChrelProfile* destination,
                                           int32_t intent, uint32_t engine,
                                           uint32_t matcher, uint8_t flag) {
  if (!source) ThrowChrelException(kChrelBadParameter);
  ChrelGlobals* context = source->Owner();
  ChrelExternalTransform::Key key;
  key.sourceSpace = int32_t(source->ColorSpace());
  // Without a destination the transform ends in the source profile's connection space.
  key.destinationSpace = int32_t(destination ? destination->ColorSpace()
                                             : source->ConnectionSpace());
  key.sourceFlatXYZ = ChrelIsReferenceXYZ(context, source);
  key.destinationFlatXYZ = ChrelIsReferenceXYZ(context, destination);
  key.engine = engine;
  key.matcher = matcher;
  key.intent = intent;
  key.flag = flag;
  // Profiles enter the key by content checksum, not by address, so two profile objects with the
  // same bytes can share one transform.
  key.sourceCRC = source->ContentCRC();
  key.destinationCRC = destination ? destination->ContentCRC() : 0;
  // Every field of the key has to match, flag included. The caller gets a reference of its own, to
  // be released like that of a new transform.
  for (ChrelPooled* p = context->fExternalTransforms; p; p = p->NextOfKind()) {
    auto* t = static_cast<ChrelExternalTransform*>(p);
    if (t->GetKey() == key) {
      t->Retain();
      return t;
    }
  }

  // Held by a reference from here on, so a throw in any later step releases the half-made
  // transform.
  ChrelRef<ChrelExternalTransform> made(
      new (context->Allocator()) ChrelExternalTransform(context, key));
  ChrelCheckStack(context->fEvalContext, kSystemStackNeed);
  ChrelRef<ChrelProfile> lab16;
  ChrelProfile* from = source;
  ChrelProfile* to = destination;
  // The source is judged by its device-to-connection lut, the destination by the opposite one, as
  // those are the directions in which each is used.
  const bool labSource =
      CountsAsIdentityLab(*source, ChrelFourCC("A2B0"), engine, matcher);
  const bool labDestination =
      destination &&
      CountsAsIdentityLab(*destination, ChrelFourCC("B2A0"), engine, matcher);
  if (labSource || labDestination) {
    // One 16-bit Lab profile serves both sides, and lab16 keeps it alive until the system has
    // built its transform.
    lab16.Set(ChrelLabD50Profile(context, true));
    if (labSource) {
      from = lab16.Get();
      // The record has to change along with the profile. 'CS04' and 'CS05' share colour type 5, so
      // the library would not notice a mismatch.
      made->fNativeSource[0] = ChrelFourCC("CS05");
    }
    if (labDestination) {
      to = lab16.Get();
      made->fNativeDest[0] = ChrelFourCC("CS05");
    }
  }
  if (engine != kChrelSystemEngine) ThrowChrelException(kChrelUnknownEngine);
  made->fHandle =
      ChrelICMCreateTransform(from, to, intent, matcher, made->fReservation);
  return made.Take();
}

// ---------------------------------------------------------- system calls

platform::ColorTransformObject* ChrelICMCreateTransform(
    ChrelProfile* source, ChrelProfile* destination, int32_t intent,
    uint32_t matcher, ChrelMemoryReservation& reservation) {
  // A successful load is passed on to the returned handle, and ChrelICMDeleteTransform gives it
  // back.
  ChrelGlobals* context = source->Owner();
  if (!context->LoadColorLibrary()) ThrowChrelException(kChrelUnknownEngine);
  const platform::ColorLibrary& library = *context->ColorLibrary();
  // Gives back the load taken just above before it throws, so a refused request leaves no load
  // behind.
  const auto refuse = [&](uint32_t code) {
    context->UnloadColorLibrary();
    ThrowChrelException(code);
  };
  if (!HasAllCalls(library)) refuse(kChrelUnknownEngine);
  const uint32_t from = source->ColorSpace();
  const uint32_t to =
      destination ? destination->ColorSpace() : source->ConnectionSpace();
  if (!context->Options().xCMM && (IsManyChannel(from) || IsManyChannel(to)))
    refuse(kChrelSystemEngineError);
  const bool inks = from == kChrelSpaceCMYK || to == kChrelSpaceCMYK ||
                    from == ChrelFourCC("4CLR") || to == ChrelFourCC("4CLR");
  // A first figure charged before the system allocates; memory.Adjust() corrects it once the
  // transform exists. Four-channel ink spaces on either side start at 700000 instead of 300000.
  const int64_t estimate = inks ? 700000 : 300000;

  ChrelProfile* profiles[2] = {source, destination};
  const uint32_t n = destination ? 2 : 1;
  platform::ColorProfileHandle handles[2] = {};
  platform::ColorTransformHandle handle = nullptr;
  bool threw = false;
  {
    // The data stays locked while the system reads it.
    ChrelProfileRange first(*source, 0, source->Size());
    const uint8_t* data[2] = {first.Data(), nullptr};
    // Optional because there may be no destination to lock. Both ranges end with this block, after
    // the profile handles have been closed.
    std::optional<ChrelProfileRange> second;
    if (destination) {
      second.emplace(*destination, 0, destination->Size());
      data[1] = second->Data();
    }
    for (uint32_t i = 0; i < n; ++i) {
      platform::ColorProfileSource description;
      description.type = 2;
      description.data = data[i];
      description.size = profiles[i]->Size();
      handles[i] = library.openColorProfileW(&description, 1, 1, 3);
      if (!handles[i]) {
        // Closes the handles opened so far: if the second profile fails, i is 1 and handle 0 is
        // closed.
        for (uint32_t k = 0; k < i; ++k) library.closeColorProfile(handles[k]);
        refuse(kChrelSystemEngineError);
      }
    }
    (void)library.selectCMM(matcher ? matcher : ChrelFourCC("Win "));
    // An exception is only noted here, so that the profile handles are closed on every way out; it
    // is turned into an error code further down.
    try {
      ChrelMemoryEstimate memory;
      memory.Start(reservation, estimate);
      const uint32_t intents[2] = {uint32_t(intent), uint32_t(intent)};
      handle =
          library.createMultiProfileTransform(handles, n, intents, n, 3, 0);
      memory.Adjust();
    } catch (...) {
      threw = true;
    }
    for (uint32_t i = 0; i < n; ++i) library.closeColorProfile(handles[i]);
  }
  if (handle && threw) {
    // The correction failed after the system made its transform.
    library.deleteColorTransform(handle);
    handle = nullptr;
  }
  // Any throw in the guarded part is reported as a memory failure; a null handle without a throw
  // means the system itself refused the profiles.
  if (!handle) refuse(threw ? kChrelOutOfMemory : kChrelSystemEngineError);
  return handle;
}

void ChrelICMTranslate(ChrelGlobals* context,
                       platform::ColorTransformObject* handle,
                       const void* source, void* destination,
                       uint32_t sourceRecord, uint32_t destinationRecord,
                       uint32_t count) {
  const platform::ColorLibrary* library = context->ColorLibrary();
  if (!library || !library->translateColors)
    ThrowChrelException(kChrelUnknownEngine);
  const uint32_t sourceType = ChrelExternalColorType(sourceRecord);
  const uint32_t destinationType = ChrelExternalColorType(destinationRecord);
  const int32_t inSize = ChrelLayoutPixelSize(sourceRecord);
  const int32_t outSize = ChrelLayoutPixelSize(destinationRecord);
  // inSize divides the buffer size below and both sizes scale the pointers, so neither may be zero
  // or negative.
  if (inSize <= 0 || outSize <= 0) ThrowChrelException(kChrelUnsupportedLayout);
  // Whole source records are copied aside and translated into the
  // destination, so no record is read or written past either buffer,
  // whatever the two record sizes, and in place works as well.
  alignas(16) uint8_t copy[4096];
  // Whole records per piece. With 8-byte records a piece is 512 pixels, so 1000 pixels go as 512
  // and then 488.
  const uint32_t piece = uint32_t(sizeof copy) / uint32_t(inSize);
  const auto* in = static_cast<const uint8_t*>(source);
  auto* out = static_cast<uint8_t*>(destination);
  for (uint32_t done = 0; done < count;) {
    const uint32_t n = std::min(piece, count - done);
    std::memcpy(copy, in + size_t(done) * size_t(inSize),
                size_t(n) * size_t(inSize));
    // The library returns 0 on failure. Pieces translated before that stay written in the
    // destination.
    if (library->translateColors(handle, copy, n, sourceType,
                                 out + size_t(done) * size_t(outSize),
                                 destinationType) == 0)
      ThrowChrelException(kChrelSystemEngineError);
    done += n;
  }
}

void ChrelICMDeleteTransform(ChrelGlobals* context,
                             platform::ColorTransformObject* handle) {
  // The handle must go before the unload, because the call that deletes it lives in the library.
  // The unload takes place even when the delete call is not available.
  if (const platform::ColorLibrary* library = context->ColorLibrary())
    if (library->deleteColorTransform)
      (void)library->deleteColorTransform(handle);
  context->UnloadColorLibrary();
}

}  // namespace chrel
