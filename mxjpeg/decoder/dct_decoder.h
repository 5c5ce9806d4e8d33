// The object behind a decoder handle: reads a JPEG stream front to back
// through the input buffer, parses its markers, keeps the frame, scan and
// table state, decodes baseline, extended and progressive Huffman scans, and
// hands the blocks to reconstruction and to the content handler.
#pragma once

#include <cstdint>

#include "mxjpeg/decoder/content_handler.h"
#include "mxjpeg/decoder/decoder_huffman_table.h"
#include "mxjpeg/decoder/idct.h"
#include "mxjpeg/decoder/input_buffer.h"
#include "mxjpeg/mxjpeg.h"

namespace MXJPEG {

class DCTDecoder {
 public:
  // Modes of a read.
  static constexpr uint32_t kHeaderOnly = 2;
  static constexpr uint32_t kFull = 4;
  static constexpr uint32_t kEighth = 8;
  static constexpr uint32_t kCoefficientsOnly = 0x40;

  static constexpr int32_t kInputBufferSize = 4096;

  DCTDecoder(const MXJPEGReader& reader, const MXJPEGDecodeOptions& options,
             bool strict, MXJPEGWarningHandler* handler);
  // Over the length bytes at data, read in place; they must outlive the
  // decoder.
  DCTDecoder(const uint8_t* data, uint32_t length,
             const MXJPEGDecodeOptions& options, bool strict,
             MXJPEGWarningHandler* handler);
  ~DCTDecoder();
  DCTDecoder(const DCTDecoder&) = delete;
  DCTDecoder& operator=(const DCTDecoder&) = delete;

  // False when the input buffer could not be allocated.
  bool Valid() const { return fInputValid; }

  int32_t ReadHeader(MXJPEGMetaDataHandler* metaHandler, MXJPEGHeader* out);
  int32_t ReadTiledContent(int32_t outputSpace,
                           const MXJPEGTiledContentWriter& writer);
  // Every block to the content handler, no pixels (the rotator's read).
  int32_t ReadCoefficients();

  void SetContentHandler(DecodeContentHandler* handler);

  int32_t ReadMarkers(uint32_t flags);

  // Strict mode records the warning and stops; otherwise the handler
  // decides, and without one decoding goes on.
  bool ReportWarning(int32_t code);

  int32_t Status() const { return fStatus; }
  bool EighthScale() const { return fEighth; }

 private:
  struct Component {
    uint8_t id = 0, h = 1, v = 1, tq = 0;
  };
  struct ScanComponent {
    uint8_t index = 0;  // frame component
    uint8_t h = 1, v = 1;
    int16_t predictor = 0;
    const DecoderHuffmanTable* dc = nullptr;
    const DecoderHuffmanTable* ac = nullptr;
  };
  // Where a run of MCUs lands: per scan component an area of blocks in
  // natural order, a count per block, and the blocks from one block row to
  // the next.
  struct MCUArea {
    int16_t* coefficients[4];
    uint8_t* counts[4];
    int32_t blocksPerRow[4];
  };
  // A block of 16-bit samples or coefficients with a 64-byte aligned start.
  struct Area {
    Area() = default;
    ~Area() { Free(); }
    Area(const Area&) = delete;
    Area& operator=(const Area&) = delete;
    void* raw = nullptr;
    int16_t* data = nullptr;
    bool Make(uint64_t count);
    void Free();
  };

  // Markers and segments (dct_decoder.cpp).
  void ForgetTables();
  bool NextMarker(uint8_t* marker);
  bool ReadLength(uint16_t* length, uint16_t minimum);
  void HandleMarker(uint8_t marker, uint32_t flags, bool* stop);
  void ParseFrame(const uint8_t* p, uint32_t n);
  void ParseScan(const uint8_t* p, uint32_t n);
  void ParseHuffmanTables(const uint8_t* p, uint32_t n);
  void ParseQuantizationTables(const uint8_t* p, uint32_t n);
  void HandleApp(uint8_t marker, uint16_t length);
  void StartScan(uint32_t flags);
  bool MakeWholeImageBuffers();
  void FreeWholeImageBuffers();
  void Record(int32_t code) {
    if (!fStatus) fStatus = code;
  }

  // Entropy decoding (scan_decoder.cpp).
  void ResetBits();
  uint8_t FetchCareful();
  void FillCareful();
  void FillFast();
  void FillFastInto(uint64_t& bits, int32_t& count);
  // Tops the bit buffer up to at least 57 bits, by the form the block
  // started with.
  void Fill() { fFast ? FillFast() : FillCareful(); }
  // The fast form runs while a whole block's bytes are sure to be buffered:
  // a block takes at most 64 codes of 16 bits with 15 more each and leaves
  // at most 64 bits read ahead (256 bytes), every byte stuffed (512), and
  // the refill looks up to eight bytes on.
  static constexpr int32_t kFastBlockBytes = 528;
  void ChooseFetch() {
    fFast = fMarker < 0 &&
            (fIn.Remaining() >= kFastBlockBytes || fIn.Ensure(kFastBlockBytes));
  }
  // True when the block read bits that the input never had.
  bool RanPastEnd() const { return !fFast && fBitCount - fPhantom < 0; }
  uint32_t PeekBits(int n) const { return uint32_t(fBits >> (64 - n)); }
  void Consume(int n) {
    fBits <<= n;
    fBitCount -= n;
  }
  int32_t ReceiveExtend(int size);
  int32_t DecodeSymbol(const DecoderHuffmanTable& table);
  int32_t DecodeSequentialBlock(int16_t* block, ScanComponent& sc);
  template <bool kFast>
  int32_t DecodeBlock(int16_t* block, ScanComponent& sc);
  bool DecodeSequentialMCUs(const MCUArea& area, int32_t n);
  // Counts an MCU down to the next restart; false when its marker is
  // missing.
  bool RestartIfDue();
  int32_t ReadRestartMarker();
  void DecodeProgressiveScan();
  void DecodeProgressiveDC();
  void DecodeProgressiveAC();
  void DecodeACFirst(int16_t* block);
  void DecodeACRefine(int16_t* block);
  int16_t* BufferBlock(int32_t component, int32_t column, int32_t row) const;
  int32_t SearchSymbol(const DecoderHuffmanTable& table);
  void DecodeSequentialIntoBuffers(uint32_t flags);

  // Band output (band_output.cpp).
  void StreamScan(uint32_t flags);
  void OutputBuffered(uint32_t flags);
  bool WriterBegin(int32_t bandHeight, int32_t width);
  bool WriterGetContent(const MXJPEGRect& rect);
  bool WriterPutContent(const MXJPEGRect& rect);
  void WriterEnd();
  bool Eighth() const {
    return (fFlags & kEighth) && !(fFlags & kCoefficientsOnly);
  }
  MXJPEGRect BandRect(int32_t mcuRow) const;
  void Convert(const int16_t* const samples[4], int32_t stride, int32_t column,
               int32_t row, int32_t width, int32_t height,
               const uint8_t rowShift[4] = nullptr);

  // Input.
  MXJPEGReader fReader;
  DecoderInputBuffer fIn;
  bool fInputValid = false;

  // Options.
  MXJPEGDecodeOptions fOptions;
  bool fStrict;
  MXJPEGWarningHandler* fWarningHandler;
  MXJPEGMetaDataHandler* fMetaHandler = nullptr;
  bool fEighth = false;

  // Output.
  MXJPEGTiledContentWriter fWriter = {};
  MXJPEGImageContent fContent = {};
  int32_t fRequestedSpace = 0;
  int32_t fOutputSpace = 0;
  int32_t fPlaneCount = 0;

  // Frame.
  bool fFrameSeen = false;
  uint16_t fWidth = 0, fHeight = 0;
  int32_t fComponentCount = 0;
  Component fComponents[4];
  int32_t fMaxH = 1, fMaxV = 1;
  int32_t fMCUsAcross = 0, fMCUsDown = 0;
  int32_t fBlocksAcross = 0, fBlocksDown = 0;
  bool fProgressive = false;
  int32_t fColorSpace = 0;

  // Scan.
  int32_t fScanCount = 0;
  ScanComponent fScan[4];
  uint8_t fSs = 0, fSe = 63, fAh = 0, fAl = 0;
  int32_t fEOBRun = 0;
  bool fScanFinished = false;

  // Tables.
  QuantizationTable fQuant[4];
  DecoderHuffmanTable fDC[4];
  DecoderHuffmanTable fAC[4];

  uint16_t fRestartInterval = 0;
  uint32_t fRestartsLeft = 0;
  bool fTransform0 = false;
  bool fAppCut = false;  // the input ended inside an APPn segment

  // Bit reader: valid bits left-aligned.
  uint64_t fBits = 0;
  int32_t fBitCount = 0;
  int32_t fPhantom = 0;
  int32_t fMarker = -1;  // -1 none; RSTn number, 0 for any other marker
  bool fFast = false;

  // Progress.
  uint32_t fState = 0;
  uint32_t fFlags = 0;
  bool fSinglePass = false;
  bool fUsedBuffers = false;
  Area fBuffers[4];

  DecodeContentHandler* fHandler;
  // False for the shared default handler, whose block events do nothing:
  // two calls a block saved.
  bool fNotifyBlocks = false;
  int32_t fStatus = 0;
};

}  // namespace MXJPEG
