// The walk over the TIFF structure of a DNG or TIFF-based raw file: header,
// directory chains, sub-directories, EXIF, GPS and interoperability
// directories, maker notes and the private-data block. Every entry goes,
// with the parent code of its directory, to the tag parsers of the IFD,
// EXIF and shared records, which keep what they know.
#pragma once

#include <cstdint>
#include <memory>

class dng_exif;
class dng_host;
class dng_ifd;
class dng_shared;
class dng_stream;

class dng_info {
 public:
  static constexpr uint32_t kMaxIFDs = 22;  // IFD 0 and 21 sub-directories
  static constexpr uint32_t kMaxChainedIFDs = 10;
  // Maker-note directories parsed per walk, nested ones included; real
  // notes hold a handful, so this only stops loops and blow-ups.
  static constexpr uint32_t kMaxMakerNoteDirectories = 64;

  uint64_t fTIFFBlockOffset = 0;
  uint64_t fTIFFBlockOriginalOffset = ~uint64_t(0);

  bool fBigEndian = false;
  uint32_t fMagic = 0;

  std::unique_ptr<dng_exif> fExif;
  std::unique_ptr<dng_shared> fShared;

  int32_t fMainIndex = -1;

  uint32_t fIFDCount = 0;
  std::unique_ptr<dng_ifd> fIFD[kMaxIFDs];

  uint32_t fChainedIFDCount = 0;
  std::unique_ptr<dng_ifd> fChainedIFD[kMaxChainedIFDs];

  // Next-directory link of the last maker-note directory parsed.
  uint32_t fMakerNoteNextIFD = 0;

  dng_info();
  virtual ~dng_info();

  dng_info(const dng_info&) = delete;
  dng_info& operator=(const dng_info&) = delete;

  // Reads the header at the stream's position and every directory.
  // Bad format for a wrong byte-order mark or magic; end of file when a
  // directory lies beyond the stream. Maker notes and private data that
  // fail are skipped; only cancelled and memory-full pass.
  virtual void ParseStream(dng_host& host, dng_stream& stream);

  // Post-parses the records, picks the main image directory and marks the
  // defect of early lossless-JPEG writers.
  virtual void FinishParse(dng_host& host);

  virtual bool IsValidDng();

  dng_ifd* MainIFD() const;

 protected:
  virtual void ValidateMagic();

  virtual void ParseTagEntry(dng_host& host, dng_stream& stream, dng_exif* exif,
                             dng_shared* shared, dng_ifd* ifd,
                             uint32_t parentCode, uint32_t tagCode,
                             uint32_t tagType, uint32_t tagCount,
                             uint64_t tagOffset, int64_t offsetDelta);

  [[nodiscard]] virtual bool ValidateDirectoryOffset(dng_stream& stream,
                                                     uint64_t offset,
                                                     int64_t offsetDelta);

  virtual void ParseDirectory(dng_host& host, dng_stream& stream,
                              dng_exif* exif, dng_shared* shared, dng_ifd* ifd,
                              uint64_t offset, int64_t offsetDelta,
                              uint32_t parentCode);

  [[nodiscard]] virtual bool ParseMakerNoteDirectory(
      dng_host& host, dng_stream& stream, uint64_t size, uint64_t offset,
      int64_t offsetDelta, uint64_t minOffset, uint64_t maxOffset,
      uint32_t parentCode);

  virtual void ParseMakerNote(dng_host& host, dng_stream& stream,
                              uint32_t makerNoteCount, uint64_t makerNoteOffset,
                              int64_t offsetDelta, uint64_t minOffset,
                              uint64_t maxOffset);

  virtual void ParseSR2PrivateSection(dng_host& host, dng_stream& stream,
                                      uint32_t count, uint32_t oldOffset,
                                      uint64_t newOffset);

  virtual void ParseDNGPrivateData(dng_host& host, dng_stream& stream);

 private:
  void ParseNelvoSection(dng_host& host, dng_stream& stream, uint32_t key,
                         uint64_t bodyStart, uint64_t bodyLength,
                         uint64_t privateOffset, uint64_t sectionStart);

  uint32_t fMakerNoteDirectories = 0;
};
