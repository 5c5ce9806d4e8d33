// Readers of 3D LUT text files (the 3DL mesh format and the CUBE keyword
// format) and the RGB-to-RGB device link made from what they read: the
// input curves become the link's A curves and the grid its table (a 1-D
// CUBE table becomes the B curves).
#pragma once

#include <cstdint>
#include <istream>
#include <string>

#include "chrel/profiles/chrel_profile_writer.h"

namespace chrel {

class ChrelGlobals;
class CDescriptionMLUCTag;

inline constexpr uint32_t kChrelLUTFormat3dl = 0x33646C20;   // "3dl "
inline constexpr uint32_t kChrelLUTFormatCube = 0x63756265;  // "cube"

class ChrelLUTParser {
 public:
  ChrelLUTParser(ChrelGlobals* context, uint32_t format, int32_t dimension,
                 int32_t size);
  virtual ~ChrelLUTParser();
  ChrelLUTParser(const ChrelLUTParser&) = delete;
  ChrelLUTParser& operator=(const ChrelLUTParser&) = delete;

  virtual void Parse(std::istream& /*stream*/) {}
  virtual void ReadTable(std::istream& /*stream*/) {}

  // size^dimension x 3 samples of 2 bytes; 'parm' for an unknown dimension
  // or more than 32 bits.
  [[nodiscard]] uint64_t TableByteSize() const;
  void AllocateTables();

  ChrelGlobals* fContext;
  uint32_t fFormat;
  int32_t fDimension;
  // Big-endian input curve, one per channel (a domain gives each its own).
  uint16_t* fShaper[3] = {};
  uint32_t fShaperCount = 0;
  int32_t fSize;
  uint8_t fGridPoints[3] = {};
  uint16_t* fTable = nullptr;  // host order, first input slowest
  float fDomainMin[3] = {0, 0, 0};
  float fDomainMax[3] = {1, 1, 1};

 protected:
  // Characters up to a blank or a line end; a line end is consumed. False
  // at the end of the stream with nothing read. 'parm' past 255
  // characters.
  static bool ReadToken(std::istream& stream, std::string& token,
                        bool& endedLine);
  static void SkipLine(std::istream& stream, bool endedLine);
  void FreeTables();
};

class ChrelLUTParser3dl : public ChrelLUTParser {
 public:
  explicit ChrelLUTParser3dl(ChrelGlobals* context);
  void Parse(std::istream& stream) override;
  void ReadTable(std::istream& stream) override;
};

class ChrelLUTParserCube : public ChrelLUTParser {
 public:
  explicit ChrelLUTParserCube(ChrelGlobals* context);
  void Parse(std::istream& stream) override;
  void ReadTable(std::istream& stream) override;

 private:
  void ReadSize(std::istream& stream, int32_t dimension, bool endedLine);
  void MakeShapers();
};

// The reader for a format code, or by the path's extension (3DL, CUBE, any
// case); null when neither names one. The caller deletes it.
[[nodiscard]] ChrelLUTParser* ChrelMakeLUTParser(ChrelGlobals* context,
                                                 const std::string& path,
                                                 uint32_t format);

// A device link from a LUT file. 'parm' for no reader or a bad file, 'fnf '
// for a file that cannot be opened. Without a description the link is
// named after the file.
[[nodiscard]] ChrelProfileBytes ChrelMakeLUTProfile(
    ChrelGlobals* context, const std::string& path, uint32_t format,
    CDescriptionMLUCTag* description);
// The same over text already in memory; `name` gives the description.
[[nodiscard]] ChrelProfileBytes ChrelMakeLUTProfileFromStream(
    ChrelGlobals* context, ChrelLUTParser& parser, std::istream& stream,
    const std::string& name, CDescriptionMLUCTag* description);

}  // namespace chrel
