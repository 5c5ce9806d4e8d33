#include "chrel/profiles/chrel_profile_tags.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include "chrel/core/chrel_globals.h"
#include "chrel/core/chrel_status.h"
#include "chrel/icc/icc_step_matrix.h"
#include "chrel/io/chrel_stream.h"
#include "chrel/text/chrel_string.h"

namespace chrel {

namespace {

constexpr uint32_t kMaxMLUCBytes = 0x10000;

std::mutex& NoticeLock() {
  static std::mutex lock;
  return lock;
}

std::string& NoticeFormat() {
  static std::string format = "Copyright %4d Tintwell";
  return format;
}

uint32_t RoundUp4(uint32_t size) { return (size + 3) & ~3u; }

void PutPadding(ChrelStream& stream, uint32_t size) {
  if (size % 4 != 0) stream.PutZeros(4 - size % 4);
}

void PutTypeHeader(ChrelStream& stream, const char (&type)[5]) {
  stream.PutUInt32(ChrelFourCC(type));
  stream.PutUInt32(0);
}

}  // namespace

uint32_t ChrelRoundS15Fixed16(double v) {
  return uint32_t(ChrelRoundToInt32(v * 65536.0));
}

uint32_t ChrelEncodeS15Fixed16(double v) {
  double scaled = v >= 0 ? v * 65536.0 + 0.5 : v * 65536.0 + 4294967296.5;
  // Written as a negation so that NaN also returns 0.
  if (!(scaled >= 0)) return 0;
  if (scaled >= 18446744073709551615.0) return 0xFFFFFFFFu;
  return uint32_t(uint64_t(scaled));
}

// 1.0 gives 65535.5 and so 65535; 0.5 gives 32768. Values beyond 1 wrap in the final cast instead
// of saturating, so v has to be kept within 0 to 1 beforehand.
uint16_t ChrelEncodeCurveSample(double v) {
  double scaled = v * 65535.0 + 0.5;
  // Truncation toward zero of anything the 32-bit range holds.
  if (!(scaled > -2147483648.0 && scaled < 2147483648.0)) return 0;
  return uint16_t(int32_t(scaled));
}

void ChrelSetCopyrightNotice(const char* format) {
  std::lock_guard<std::mutex> guard(NoticeLock());
  NoticeFormat() = format ? format : "";
}

std::string ChrelCopyrightNotice(int32_t year) {
  std::string format;
  {
    std::lock_guard<std::mutex> guard(NoticeLock());
    format = NoticeFormat();
  }
  // The year goes in by substitution: a notice is text, never a format
  // string handed to printf.
  std::string yearText = std::to_string(year);
  if (yearText.size() < 4) yearText.insert(0, 4 - yearText.size(), ' ');
  size_t at = format.find("%4d");
  if (at != std::string::npos) format.replace(at, 3, yearText);
  return format;
}

// CProfileTag

CProfileTag::CProfileTag(uint32_t signature) { fSignatures[0] = signature; }

CProfileTag::CProfileTag(uint32_t first, uint32_t second, uint32_t third)
    : CProfileTag(first) {
  if (second != 0) AddSignature(second);
  if (third != 0) AddSignature(third);
}

void CProfileTag::AddSignature(uint32_t signature) {
  if (fSignatureCount < 3) fSignatures[fSignatureCount++] = signature;
}

// CTextTag

CTextTag::CTextTag(uint32_t signature, const char* text)
    : CProfileTag(signature), fText(text) {}

// The suffix is compared with the text held at this moment, so the text must be in place first. An
// empty suffix matches trivially and is dropped.
void CTextTag::SetSuffix(const char* suffix) {
  fSuffix = suffix;
  if (suffix == nullptr || fText == nullptr) return;
  size_t n = std::strlen(fText), s = std::strlen(suffix);
  if (n >= s && std::memcmp(fText + n - s, suffix, s) == 0) fSuffix = nullptr;
}

// Eight bytes of type header and one terminator make the 9, so "abc" with suffix "de" takes 14.
uint32_t CTextTag::GetSize() const {
  size_t n = fText ? std::strlen(fText) : 0;
  size_t s = fSuffix ? std::strlen(fSuffix) : 0;
  return uint32_t(n + s + 9);
}

void CTextTag::Write(ChrelStream& stream) const {
  PutTypeHeader(stream, "text");
  if (fText) stream.Write(uint32_t(std::strlen(fText)), fText);
  if (fSuffix) stream.Write(uint32_t(std::strlen(fSuffix)), fSuffix);
  stream.PutUInt8(0);
}

// The base class is constructed before fOwnText exists, so it starts with null and gets the
// pointer in the body.
CCopyrightTag::CCopyrightTag(int32_t year)
    : CTextTag(ChrelFourCC("cprt"), nullptr),
      fOwnText(ChrelCopyrightNotice(year)) {
  SetText(fOwnText.c_str());
}

CCopyrightTag::CCopyrightTag(const char* text)
    : CTextTag(ChrelFourCC("cprt"), nullptr), fOwnText(text ? text : "") {
  SetText(fOwnText.c_str());
}

// CMLUCTag

CMLUCTag::CMLUCTag(uint32_t signature) : CProfileTag(signature) {}

// Resets both codes on each call, so SetLanguage and SetCountry have to come after it.
void CMLUCTag::SetText(const char16_t* text, uint32_t count) {
  fText = text;
  fCount = count;
  fLanguage = 0x656E;
  fCountry = 0x5553;
}

uint32_t CMLUCTag::GetSize() const { return 28 + 2 * fCount; }

void CMLUCTag::Write(ChrelStream& stream) const {
  PutTypeHeader(stream, "mluc");
  // One record of 12 bytes: language, country, text length in bytes, and the text's offset from
  // the start of the element, which is 28 because the text follows directly.
  stream.PutUInt32(1);
  stream.PutUInt32(12);
  stream.PutUInt16(fLanguage);
  stream.PutUInt16(fCountry);
  stream.PutUInt32(2 * fCount);
  stream.PutUInt32(28);
  for (uint32_t i = 0; i < fCount; ++i) stream.PutUInt16(fText[i]);
}

COwnedMLUCTag::COwnedMLUCTag(ChrelGlobals* context, uint32_t signature)
    : CMLUCTag(signature), fContext(context) {}

COwnedMLUCTag::~COwnedMLUCTag() {
  if (fBuffer) fContext->Free(fBuffer);
}

// Replaces the buffer while the base class still points at the old one, so Widen and Copy call
// SetText once they have filled it. The new block is allocated before the old is freed; an
// allocation that throws leaves the tag as it was.
char16_t* COwnedMLUCTag::Take(size_t count) {
  if (count * 2 >= kMaxMLUCBytes) ThrowChrelException(kChrelBadParameter);
  // At least one unit, so an empty text still has a buffer.
  auto* buffer = static_cast<char16_t*>(
      fContext->Allocate(std::max<size_t>(count, 1) * 2));
  if (fBuffer) fContext->Free(fBuffer);
  fBuffer = buffer;
  return buffer;
}

// The step through uint8_t stops sign extension where char is signed: byte 0xE9 becomes U+00E9,
// not 0xFFE9.
void COwnedMLUCTag::Widen(const char* text, size_t length) {
  char16_t* buffer = Take(length);
  for (size_t i = 0; i < length; ++i) buffer[i] = char16_t(uint8_t(text[i]));
  SetText(buffer, uint32_t(length));
}

void COwnedMLUCTag::Copy(const char16_t* text, size_t count) {
  char16_t* buffer = Take(count);
  std::copy(text, text + count, buffer);
  SetText(buffer, uint32_t(count));
}

CCopyrightMLUCTag::CCopyrightMLUCTag(ChrelGlobals* context, int32_t year)
    : COwnedMLUCTag(context, ChrelFourCC("cprt")) {
  std::string notice = ChrelCopyrightNotice(year);
  Widen(notice.data(), notice.size());
}

CCopyrightMLUCTag::CCopyrightMLUCTag(ChrelGlobals* context, const char* text)
    : COwnedMLUCTag(context, ChrelFourCC("cprt")) {
  Widen(text ? text : "", text ? std::strlen(text) : 0);
}

CDescriptionMLUCTag::CDescriptionMLUCTag(ChrelGlobals* context,
                                         const char* text)
    : COwnedMLUCTag(context, ChrelFourCC("desc")) {
  Widen(text ? text : "", text ? std::strlen(text) : 0);
}

CDescriptionMLUCTag::CDescriptionMLUCTag(ChrelGlobals* context,
                                         const ChrelString& description)
    : COwnedMLUCTag(context, ChrelFourCC("desc")) {
  // Copy sets the codes to "en" and "US" through SetText, so the context's codes are applied
  // afterwards. Byte text keeps the defaults.
  if (const char16_t* wide = description.DefaultUnicode()) {
    size_t count = std::char_traits<char16_t>::length(wide);
    Copy(wide, count);
    SetLanguage(context->Options().language);
    SetCountry(context->Options().country);
  } else if (const char* text = description.SingleByte()) {
    Widen(text, std::strlen(text));
  } else {
    ThrowChrelException(kChrelBadParameter);
  }
}

// CDescriptionTag

CDescriptionTag::CDescriptionTag(const ChrelString* description,
                                 const char* text)
    : CProfileTag(ChrelFourCC("desc")) {
  if (description != nullptr) {
    fText = description->SingleByte();
    if (fText == nullptr) ThrowChrelException(kChrelBadDescription);
    fTextLength = uint32_t(std::strlen(fText));
    const char16_t* wide = description->DefaultUnicode();
    if (wide != nullptr) {
      // Only Unicode that says more than the bytes is written.
      uint32_t i = 0;
      // Stops at the first byte that is not ASCII or differs. A Unicode text that ends early stops
      // it too, as its terminator cannot equal a non-zero byte, so wide is not read past its end.
      while (i < fTextLength && uint8_t(fText[i]) < 0x80 &&
             wide[i] == char16_t(uint8_t(fText[i]))) {
        ++i;
      }
      bool same = i == fTextLength;
      // For the bytes C, a, f, 0xE9 and the Unicode text "Café" the loop ends at i = 3, wide[3] is
      // not zero, and five units are kept, terminator included.
      if (!same && wide[i] != 0) {
        fUnicode = wide;
        fUnicodeCount = uint32_t(std::char_traits<char16_t>::length(wide)) + 1;
      }
    }
  } else if (text != nullptr) {
    fText = text;
    fTextLength = uint32_t(std::strlen(text));
  } else {
    ThrowChrelException(kChrelBadDescription);
  }
  if (fTextLength == 0) ThrowChrelException(kChrelBadDescription);
}

void CDescriptionTag::SetPrefix(const char* prefix) {
  fPrefix = prefix;
  fPrefixLength = prefix ? uint32_t(std::strlen(prefix)) : 0;
  // The comparison is strict, so a text equal to the prefix still gets it. The byte text alone
  // decides for the Unicode copy as well.
  if (prefix && fPrefixLength < fTextLength &&
      std::memcmp(fText, prefix, fPrefixLength) == 0) {
    fPrefix = nullptr;
    fPrefixLength = 0;
  }
}

// The 90 covers the type header (8), three 32-bit fields (12) and the 70 closing zeros. With
// Unicode the prefix is written as bytes and again as 16-bit units, hence 3 * p: p = 3, t = 10 and
// 11 units give 132.
uint32_t CDescriptionTag::GetSize() const {
  uint32_t p = fPrefixLength, t = fTextLength;
  if (fUnicode == nullptr) return 90 + t + 1 + p;
  return 90 + t + 1 + 3 * p + 2 * fUnicodeCount;
}

void CDescriptionTag::Write(ChrelStream& stream) const {
  PutTypeHeader(stream, "desc");
  stream.PutUInt32(fPrefixLength + fTextLength + 1);
  if (fPrefixLength) stream.Write(fPrefixLength, fPrefix);
  stream.Write(fTextLength, fText);
  stream.PutUInt8(0);
  stream.PutUInt32(0);
  if (fUnicode != nullptr) {
    stream.PutUInt32(fPrefixLength + fUnicodeCount);
    for (uint32_t i = 0; i < fPrefixLength; ++i) {
      stream.PutUInt16(uint8_t(fPrefix[i]));
    }
    for (uint32_t i = 0; i < fUnicodeCount; ++i) stream.PutUInt16(fUnicode[i]);
  } else {
    stream.PutUInt32(0);
  }
  // Empty Macintosh part: script code (2), length (1) and a fixed 67-byte field.
  stream.PutZeros(70);
}

// CProfileSequenceDescriptionTag

CProfileSequenceDescriptionTag::CProfileSequenceDescriptionTag()
    : CProfileTag(ChrelFourCC("pseq")) {}

// Two entries of 20 + 2 * 16 bytes after a 12-byte start give the fixed 116 of GetSize.
void CProfileSequenceDescriptionTag::Write(ChrelStream& stream) const {
  PutTypeHeader(stream, "pseq");
  stream.PutUInt32(2);
  for (int entry = 0; entry < 2; ++entry) {
    stream.PutZeros(20);
    for (int text = 0; text < 2; ++text) {
      PutTypeHeader(stream, "mluc");
      stream.PutUInt32(0);
      stream.PutUInt32(12);
    }
  }
}

// CXYZTag

CXYZTag::CXYZTag(uint32_t signature, double x, double y, double z)
    : CProfileTag(signature), fXYZ{x, y, z} {}

CXYZTag::CXYZTag(uint32_t signature, const double xyz[3], bool quantise)
    : CProfileTag(signature), fXYZ{xyz[0], xyz[1], xyz[2]} {
  if (quantise) {
    // 0.9642 becomes 31595 / 32768, about 0.964203, which s15Fixed16 then holds exactly as 63190.
    for (double& v : fXYZ) v = ChrelRoundToInt32(v * 32768.0) / 32768.0;
  }
}

void CXYZTag::Write(ChrelStream& stream) const {
  PutTypeHeader(stream, "XYZ ");
  for (double v : fXYZ) stream.PutUInt32(ChrelRoundS15Fixed16(v));
}

// CChromaticAdaptationTag

CChromaticAdaptationTag::CChromaticAdaptationTag(const double* matrix)
    : CProfileTag(ChrelFourCC("chad")), fMatrix(matrix) {}

void CChromaticAdaptationTag::Write(ChrelStream& stream) const {
  PutTypeHeader(stream, "sf32");
  for (int i = 0; i < 9; ++i)
    stream.PutUInt32(ChrelEncodeS15Fixed16(fMatrix[i]));
}

// CTRCTag

CTRCTag::CTRCTag(uint32_t first, uint32_t second, uint32_t third)
    : CProfileTag(first, second, third) {}

void CTRCTag::SetGamma(double gamma, double black) {
  fGamma = gamma;
  // Rounding turns a black under half a 16-bit step into exactly 0, so the tests for fBlack == 0
  // can choose the short one-gamma form.
  fBlack = ChrelRoundToInt32(black * 65535.0) / 65535.0;
}

void CTRCTag::SetTable(const ChrelCurveTable* table, double black) {
  // A single entry is read at once (563 / 256 is about 2.2), so such a table need not outlive the
  // call; others are read again by GetSize and Write.
  if (table != nullptr && table->count == 1 && table->data != nullptr) {
    uint32_t entry = table->bytesPerEntry == 1
                         ? *static_cast<const uint8_t*>(table->data)
                         : *static_cast<const uint16_t*>(table->data);
    SetGamma(entry / 256.0, black);
    return;
  }
  fTable = table;
  fBlack = black;
}

void CTRCTag::SetCurveFunction(const ChrelCurveFunction* function,
                               double scale) {
  fFunction = function;
  fFunctionScale = scale;
}

// 12 bytes of header and count, then two per entry: 14 for one gamma, 524 for 256 samples. The
// tests mirror those in Write and must change with them.
uint32_t CTRCTag::GetSize() const {
  if (fTable != nullptr) return 12 + 2 * fTable->count;
  if (fFunction == nullptr && fModel == nullptr && fBlack == 0) return 14;
  return 524;
}

// When several sources are set, the table wins, then the curve function, then the device model,
// and the gamma comes last.
void CTRCTag::Write(ChrelStream& stream) const {
  PutTypeHeader(stream, "curv");
  if (fTable != nullptr) {
    stream.PutUInt32(fTable->count);
    for (uint32_t i = 0; i < fTable->count; ++i) {
      double v = fTable->bytesPerEntry == 1
                     ? static_cast<const uint8_t*>(fTable->data)[i] / 255.0
                     : static_cast<const uint16_t*>(fTable->data)[i] / 65535.0;
      // Maps 0 to black and leaves 1 at 1: with black 0.1, a value of 0.5 becomes 0.55.
      stream.PutUInt16(ChrelEncodeCurveSample(fBlack + v * (1 - fBlack)));
    }
    return;
  }
  if (fFunction == nullptr && fModel == nullptr && fBlack == 0) {
    stream.PutUInt32(1);
    stream.PutUInt16(uint16_t(ChrelRoundToInt32(fGamma * 256.0)));
    return;
  }
  stream.PutUInt32(256);
  for (uint32_t i = 0; i < 256; ++i) {
    double x = i / 255.0, v;
    if (fFunction != nullptr) {
      v = ChrelEvaluateCurveFunction(0, 1, x, *fFunction) / fFunctionScale;
    } else if (fModel != nullptr) {
      double xyz[3];
      // The model is sampled with x as the first input and the other three at 0; Y is then taken
      // relative to the white's Y when that is positive.
      ChrelEvaluateDeviceModel(xyz, x, 0, 0, 0, true, *fModel);
      v = xyz[1];
      if (fModel->white[1] > 0) v /= fModel->white[1];
    } else {
      v = fBlack + std::pow(x, fGamma) * (1 - fBlack);
    }
    stream.PutUInt16(ChrelEncodeCurveSample(std::clamp(v, 0.0, 1.0)));
  }
}

// CParametricCurveTag

CParametricCurveTag::CParametricCurveTag(uint32_t first, uint32_t second,
                                         uint32_t third)
    : CProfileTag(first, second, third) {}

void CParametricCurveTag::SetFunction(int16_t type, const double* parameters) {
  fType = type;
  fParameters = parameters;
}

// An unknown type or missing parameters count as zero, so GetSize and Write agree on a bare
// 12-byte element.
uint32_t CParametricCurveTag::ParameterCount() const {
  static constexpr uint32_t kCounts[5] = {1, 3, 4, 5, 7};
  if (fParameters == nullptr || fType < 0 || fType > 4) return 0;
  return kCounts[fType];
}

void CParametricCurveTag::Write(ChrelStream& stream) const {
  PutTypeHeader(stream, "para");
  stream.PutUInt16(uint16_t(fType));
  stream.PutUInt16(0);
  for (uint32_t i = 0; i < ParameterCount(); ++i) {
    stream.PutUInt32(ChrelEncodeS15Fixed16(fParameters[i]));
  }
}

// Signature and data tags

CTechnologyTag::CTechnologyTag(uint32_t technology)
    : CProfileTag(ChrelFourCC("tech")), fValue(technology) {}

void CTechnologyTag::Write(ChrelStream& stream) const {
  PutTypeHeader(stream, "sig ");
  stream.PutUInt32(fValue);
}

CImageStateTag::CImageStateTag(uint32_t state)
    : CProfileTag(ChrelFourCC("ciis")), fValue(state) {}

void CImageStateTag::Write(ChrelStream& stream) const {
  PutTypeHeader(stream, "sig ");
  stream.PutUInt32(fValue);
}

CIDTag::CIDTag(uint32_t signature, const uint8_t id[16])
    : CProfileTag(signature) {
  std::memcpy(fID, id, 16);
}

void CIDTag::Write(ChrelStream& stream) const {
  PutTypeHeader(stream, "data");
  stream.Write(16, fID);
}

// CLutTag

CLutTag::CLutTag(ChrelGlobals* context, uint32_t elementType, uint8_t inputs,
                 uint8_t outputs, uint32_t first, uint32_t second,
                 uint32_t third)
    : CProfileTag(first, second, third),
      fElementType(elementType),
      fContext(context),
      fInputs(inputs),
      fOutputs(outputs) {}

CLutTag::~CLutTag() {
  FreeCurves(fA);
  FreeCurves(fM);
  FreeCurves(fB);
}

// Only the two arrays belong to the tag; the curve bytes they point to remain the caller's.
void CLutTag::FreeCurves(Curves& curves) {
  if (curves.sizes) fContext->Free(curves.sizes);
  if (curves.bytes) fContext->Free(curves.bytes);
  curves = Curves();
}

// Allocates both arrays on first use, with room for limit slots; slots not set keep size 0 and
// write nothing. The count is stored last, so a throw from the second allocation leaves a state
// that FreeCurves can still release.
void CLutTag::SetCurve(Curves& curves, uint32_t limit, uint32_t index,
                       const uint8_t* bytes, uint32_t size) {
  if (curves.sizes == nullptr) {
    if (limit == 0) return;
    curves.sizes =
        static_cast<uint32_t*>(fContext->Allocate(limit * sizeof(uint32_t)));
    curves.bytes = static_cast<const uint8_t**>(
        fContext->Allocate(limit * sizeof(const uint8_t*)));
    std::fill_n(curves.sizes, limit, 0u);
    std::fill_n(curves.bytes, limit, nullptr);
    curves.count = limit;
  }
  if (index >= curves.count || index >= limit) return;
  curves.sizes[index] = size;
  curves.bytes[index] = bytes;
}

void CLutTag::SetACurve(uint32_t index, const uint8_t* bytes, uint32_t size) {
  SetCurve(fA, fInputs, index, bytes, size);
}
void CLutTag::SetMCurve(uint32_t index, const uint8_t* bytes, uint32_t size) {
  SetCurve(fM, fOutputs, index, bytes, size);
}
void CLutTag::SetBCurve(uint32_t index, const uint8_t* bytes, uint32_t size) {
  SetCurve(fB, fOutputs, index, bytes, size);
}

// The size is 16 grid bytes, one precision byte, 3 padding bytes and the samples: 17 points on
// each of three inputs with three 16-bit outputs take 20 + 4913 * 6 = 29498. gridPoints must hold
// one entry per input.
void CLutTag::SetCLUT(const uint8_t* gridPoints, uint8_t precision,
                      const void* samples) {
  fGridPoints = gridPoints;
  fPrecision = precision;
  fSamples = samples;
  uint64_t points = 1;
  for (uint32_t i = 0; i < fInputs; ++i) points *= gridPoints[i];
  uint64_t size = 20 + uint64_t(fOutputs) * precision * points;
  // Tested in 64 bits before narrowing; the limit also leaves room for RoundUp4, which would wrap
  // to 0 above 0xFFFFFFFC.
  if (size > 0xFFFFFFF0u) ThrowChrelException(kChrelBadParameter);
  fCLUTSize = uint32_t(size);
}

uint32_t CLutTag::PaddedSize(const Curves& curves) {
  uint32_t total = 0;
  for (uint32_t i = 0; i < curves.count; ++i)
    total += RoundUp4(curves.sizes[i]);
  return total;
}

uint32_t CLutTag::PaddedCLUTSize() const {
  return fSamples ? RoundUp4(fCLUTSize) : 0;
}

uint32_t CLutTag::GetSize() const {
  return 32 + PaddedSize(fB) + (fMatrix ? 48 : 0) + PaddedSize(fM) +
         PaddedCLUTSize() + PaddedSize(fA);
}

void CLutTag::WriteCurves(ChrelStream& stream, const Curves& curves) {
  for (uint32_t i = 0; i < curves.count; ++i) {
    if (curves.sizes[i]) stream.Write(curves.sizes[i], curves.bytes[i]);
    PutPadding(stream, curves.sizes[i]);
  }
}

// Offsets count from the element's start, and 0 marks an absent part. The running sum must follow
// the order in which the parts are written below: with a matrix, three 12-byte B curves put it at
// 68 and the M curves at 116.
void CLutTag::Write(ChrelStream& stream) const {
  stream.PutUInt32(fElementType);
  stream.PutUInt32(0);
  stream.PutUInt8(fInputs);
  stream.PutUInt8(fOutputs);
  stream.PutUInt16(0);
  uint32_t offset = 32;
  stream.PutUInt32(fB.count ? offset : 0);
  offset += PaddedSize(fB);
  stream.PutUInt32(fMatrix ? offset : 0);
  offset += fMatrix ? 48 : 0;
  stream.PutUInt32(fM.count ? offset : 0);
  offset += PaddedSize(fM);
  stream.PutUInt32(fSamples ? offset : 0);
  offset += PaddedCLUTSize();
  stream.PutUInt32(fA.count ? offset : 0);
  WriteCurves(stream, fB);
  if (fMatrix) {
    for (int i = 0; i < 12; ++i) stream.PutUInt32(fMatrix[i]);
  }
  WriteCurves(stream, fM);
  if (fSamples) {
    for (uint32_t i = 0; i < 16; ++i) {
      stream.PutUInt8(i < fInputs ? fGridPoints[i] : 0);
    }
    stream.PutUInt8(fPrecision);
    stream.PutZeros(3);
    // Recovers the sample count from the size set by SetCLUT: 29478 / 2 = 14739. The precision
    // must be 1 or 2, since anything but 1 is read as 16-bit words.
    uint32_t count = (fCLUTSize - 20) / fPrecision;
    if (fPrecision == 1) {
      stream.Write(count, fSamples);
    } else {
      const auto* words = static_cast<const uint16_t*>(fSamples);
      for (uint32_t i = 0; i < count; ++i) stream.PutUInt16(words[i]);
    }
    PutPadding(stream, fCLUTSize);
  }
  WriteCurves(stream, fA);
}

}  // namespace chrel
