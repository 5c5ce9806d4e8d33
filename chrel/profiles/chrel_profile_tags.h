// Tag objects of the profiles the engine writes. Each holds the data of one
// tag element, knows the element's exact size and writes it big-endian to a
// stream; the profile writer lists it under one to three signatures and
// pads it. Data handed to a tag by pointer stays the caller's and must
// outlive the write.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "chrel/profiles/chrel_device_model.h"

namespace chrel {

class ChrelGlobals;
class ChrelStream;
class ChrelString;

// s15Fixed16 rounded half away from zero ("XYZ ").
[[nodiscard]] uint32_t ChrelRoundS15Fixed16(double v);
// s15Fixed16 rounded half up in two's complement ("sf32", "para",
// precomputed matrices): -2.5 / 65536 gives -2, not -3.
[[nodiscard]] uint32_t ChrelEncodeS15Fixed16(double v);
// v x 65535 + 0.5 truncated; low 16 bits.
[[nodiscard]] uint16_t ChrelEncodeCurveSample(double v);

// A sampled curve: `count` bytes or 16-bit values (native order).
struct ChrelCurveTable {
  int32_t bytesPerEntry = 2;
  uint32_t count = 0;
  const void* data = nullptr;
};

// The notice written by the year forms of the copyright tags; "%4d" in it
// stands for the year. Process-wide, like the engine's other texts.
void ChrelSetCopyrightNotice(const char* format);
[[nodiscard]] std::string ChrelCopyrightNotice(int32_t year);

class CProfileTag {
 public:
  explicit CProfileTag(uint32_t signature);
  virtual ~CProfileTag() = default;
  CProfileTag(const CProfileTag&) = delete;
  CProfileTag& operator=(const CProfileTag&) = delete;

  // At most three in all; a fourth is ignored.
  void AddSignature(uint32_t signature);
  uint32_t SignatureCount() const { return fSignatureCount; }
  uint32_t Signature(uint32_t index) const { return fSignatures[index]; }

  // Unpadded; the same on every call.
  [[nodiscard]] virtual uint32_t GetSize() const = 0;
  // Exactly GetSize() bytes.
  virtual void Write(ChrelStream& stream) const = 0;

 protected:
  CProfileTag(uint32_t first, uint32_t second, uint32_t third);

 private:
  uint32_t fSignatureCount = 1;
  uint32_t fSignatures[3] = {};
};

class CTextTag : public CProfileTag {
 public:
  CTextTag(uint32_t signature, const char* text);

  // Not added when the text already ends with it.
  void SetSuffix(const char* suffix);

  uint32_t GetSize() const override;
  void Write(ChrelStream& stream) const override;

 protected:
  void SetText(const char* text) { fText = text; }

 private:
  const char* fText;
  const char* fSuffix = nullptr;
};

// Keeps its own copy of the text, however long.
class CCopyrightTag : public CTextTag {
 public:
  explicit CCopyrightTag(int32_t year);
  explicit CCopyrightTag(const char* text);

 private:
  std::string fOwnText;
};

// One record of UTF-16 text.
class CMLUCTag : public CProfileTag {
 public:
  explicit CMLUCTag(uint32_t signature);

  // Also sets the codes "en" and "US".
  void SetText(const char16_t* text, uint32_t count);
  void SetLanguage(uint16_t code) { fLanguage = code; }
  void SetCountry(uint16_t code) { fCountry = code; }

  uint32_t GetSize() const override;
  void Write(ChrelStream& stream) const override;

 private:
  const char16_t* fText = nullptr;
  uint32_t fCount = 0;
  uint16_t fLanguage = 0x656E;
  uint16_t fCountry = 0x5553;
};

// An mluc tag owning its text, allocated through the context.
class COwnedMLUCTag : public CMLUCTag {
 public:
  ~COwnedMLUCTag() override;

 protected:
  COwnedMLUCTag(ChrelGlobals* context, uint32_t signature);
  // Widens byte by byte; 'parm' for 0x10000 text bytes or more.
  void Widen(const char* text, size_t length);
  void Copy(const char16_t* text, size_t count);

 private:
  char16_t* Take(size_t count);

  ChrelGlobals* fContext;
  char16_t* fBuffer = nullptr;
};

class CCopyrightMLUCTag : public COwnedMLUCTag {
 public:
  CCopyrightMLUCTag(ChrelGlobals* context, int32_t year);
  CCopyrightMLUCTag(ChrelGlobals* context, const char* text);
};

class CDescriptionMLUCTag : public COwnedMLUCTag {
 public:
  CDescriptionMLUCTag(ChrelGlobals* context, const char* text);
  // The Unicode text with the context's "lang"/"ctry", else the byte text;
  // 'parm' with neither.
  CDescriptionMLUCTag(ChrelGlobals* context, const ChrelString& description);
};

// textDescriptionType (version 2 profiles).
class CDescriptionTag : public CProfileTag {
 public:
  // From the description when given, else from `text`; 'bDes' with
  // neither or for an empty text.
  CDescriptionTag(const ChrelString* description, const char* text);

  // Not applied when the text already begins with it.
  void SetPrefix(const char* prefix);

  bool HasUnicode() const { return fUnicode != nullptr; }
  uint32_t GetSize() const override;
  void Write(ChrelStream& stream) const override;

 private:
  const char* fText = nullptr;
  uint32_t fTextLength = 0;
  const char16_t* fUnicode = nullptr;
  uint32_t fUnicodeCount = 0;  // with the terminator
  const char* fPrefix = nullptr;
  uint32_t fPrefixLength = 0;
};

// Two empty entries.
class CProfileSequenceDescriptionTag : public CProfileTag {
 public:
  CProfileSequenceDescriptionTag();
  uint32_t GetSize() const override { return 116; }
  void Write(ChrelStream& stream) const override;
};

class CXYZTag : public CProfileTag {
 public:
  CXYZTag(uint32_t signature, double x, double y, double z);
  // Quantised to 1/32768 first when asked (white points from callers).
  CXYZTag(uint32_t signature, const double xyz[3], bool quantise);

  uint32_t GetSize() const override { return 20; }
  void Write(ChrelStream& stream) const override;

 private:
  double fXYZ[3];
};

class CChromaticAdaptationTag : public CProfileTag {
 public:
  // Nine values row by row.
  explicit CChromaticAdaptationTag(const double* matrix);
  uint32_t GetSize() const override { return 44; }
  void Write(ChrelStream& stream) const override;

 private:
  const double* fMatrix;
};

class CTRCTag : public CProfileTag {
 public:
  explicit CTRCTag(uint32_t first, uint32_t second = 0, uint32_t third = 0);

  // The black level is kept at 16-bit precision.
  void SetGamma(double gamma, double black);
  // A one-entry table is an u8Fixed8 gamma.
  void SetTable(const ChrelCurveTable* table, double black);
  void SetCurveFunction(const ChrelCurveFunction* function, double scale);
  void SetDeviceModel(const ChrelDeviceModel* model) { fModel = model; }

  double Gamma() const { return fGamma; }
  uint32_t GetSize() const override;
  void Write(ChrelStream& stream) const override;

 private:
  double fGamma = 1;
  double fBlack = 0;
  const ChrelCurveTable* fTable = nullptr;
  const ChrelCurveFunction* fFunction = nullptr;
  double fFunctionScale = 1;
  const ChrelDeviceModel* fModel = nullptr;
};

class CParametricCurveTag : public CProfileTag {
 public:
  explicit CParametricCurveTag(uint32_t first, uint32_t second = 0,
                               uint32_t third = 0);

  void SetFunction(int16_t type, const double* parameters);
  // 1, 3, 4, 5 or 7 for types 0 to 4; 0 otherwise.
  [[nodiscard]] uint32_t ParameterCount() const;

  uint32_t GetSize() const override { return 12 + 4 * ParameterCount(); }
  void Write(ChrelStream& stream) const override;

 private:
  int16_t fType = -1;
  const double* fParameters = nullptr;
};

class CTechnologyTag : public CProfileTag {
 public:
  explicit CTechnologyTag(uint32_t technology);
  uint32_t GetSize() const override { return 12; }
  void Write(ChrelStream& stream) const override;

 private:
  uint32_t fValue;
};

class CImageStateTag : public CProfileTag {
 public:
  explicit CImageStateTag(uint32_t state);
  uint32_t GetSize() const override { return 12; }
  void Write(ChrelStream& stream) const override;

 private:
  uint32_t fValue;
};

class CIDTag : public CProfileTag {
 public:
  CIDTag(uint32_t signature, const uint8_t id[16]);
  uint32_t GetSize() const override { return 24; }
  void Write(ChrelStream& stream) const override;

 private:
  uint8_t fID[16];
};

// lutAtoBType / lutBtoAType over curve elements serialised by the caller.
class CLutTag : public CProfileTag {
 public:
  CLutTag(ChrelGlobals* context, uint32_t elementType, uint8_t inputs,
          uint8_t outputs, uint32_t first, uint32_t second = 0,
          uint32_t third = 0);
  ~CLutTag() override;

  // Out-of-range indices are ignored.
  void SetACurve(uint32_t index, const uint8_t* bytes, uint32_t size);
  void SetMCurve(uint32_t index, const uint8_t* bytes, uint32_t size);
  void SetBCurve(uint32_t index, const uint8_t* bytes, uint32_t size);
  void SetCLUT(const uint8_t* gridPoints, uint8_t precision,
               const void* samples);
  // The 3 x 3 matrix row by row, then the offsets; already s15Fixed16.
  void SetMatrix(const uint32_t* words) { fMatrix = words; }

  uint32_t GetSize() const override;
  void Write(ChrelStream& stream) const override;

 private:
  struct Curves {
    uint32_t count = 0;
    uint32_t* sizes = nullptr;
    const uint8_t** bytes = nullptr;
  };
  void SetCurve(Curves& curves, uint32_t limit, uint32_t index,
                const uint8_t* bytes, uint32_t size);
  void FreeCurves(Curves& curves);
  static uint32_t PaddedSize(const Curves& curves);
  static void WriteCurves(ChrelStream& stream, const Curves& curves);
  uint32_t PaddedCLUTSize() const;

  uint32_t fElementType;
  ChrelGlobals* fContext;
  uint8_t fInputs;
  uint8_t fOutputs;
  Curves fA;
  const uint8_t* fGridPoints = nullptr;
  uint8_t fPrecision = 0;
  const void* fSamples = nullptr;
  uint32_t fCLUTSize = 0;
  Curves fM;
  const uint32_t* fMatrix = nullptr;
  Curves fB;
};

}  // namespace chrel
