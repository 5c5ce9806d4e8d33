// Opcodes that crop the image or map its samples one by one: trim, table,
// polynomial, and per-row or per-column offsets and factors.
#pragma once

#include <cstdint>
#include <memory>

#include "dng/base/dng_rect.h"
#include "dng/opcodes/dng_opcodes.h"

class dng_host;
class dng_memory_block;
class dng_stream;

// Derives from dng_opcode itself because dng_filter_opcode::Apply and dng_inplace_opcode::Apply
// both keep the image's bounds. A crop changes them, so it needs its own Apply and the chance to
// put a new image into the pointer.
class dng_opcode_TrimBounds : public dng_opcode {
 public:
  explicit dng_opcode_TrimBounds(const dng_rect_int32& bounds);
  // The stream stands just past the opcode id, which the list reader has already consumed to
  // choose this class.
  explicit dng_opcode_TrimBounds(dng_stream& stream);

  // The list writer stores id, version and flags itself, so the output here has to begin with the
  // parameter byte count.
  void WriteParameters(dng_stream& stream) const override;
  // Bad format when the bounds leave the image.
  void Apply(dng_host& host, dng_negative& negative,
             std::unique_ptr<dng_image>& image) override;

  const dng_rect_int32& Bounds() const { return fBounds; }

 private:
  dng_rect_int32 fBounds;
};

// Maps 16-bit samples through a table of 1 to 65536 entries; samples past
// the last entry take the last entry.
class dng_opcode_MapTable : public dng_inplace_opcode {
 public:
  // One entry for each value a 16-bit sample can take, so a full table can be indexed by any such
  // sample without a range check.
  static constexpr uint32_t kTableEntries = 65536;

  dng_opcode_MapTable(dng_host& host, const dng_opcode_area& area,
                      const uint16_t* table, uint32_t count);
  dng_opcode_MapTable(dng_host& host, dng_stream& stream);
  // Defined out of line because dng_memory_block is just forward declared here, and unique_ptr
  // needs the complete type to delete it.
  ~dng_opcode_MapTable() override;

  void WriteParameters(dng_stream& stream) const override;
  uint32_t BufferPixelTypeFor(uint32_t imagePixelType) override;
  // An empty result makes dng_inplace_opcode::Apply return at once, before a buffer type is chosen
  // or a tile is read.
  dng_rect_int32 AffectedBounds(const dng_rect_int32& imageBounds) override;
  // Works on samples already fetched into `buffer` and leaves the results there; the task stores
  // them afterwards. Tiles may run on several threads against this one object, so the fields must
  // stay unchanged here.
  void ProcessArea(dng_negative& negative, uint32_t threadIndex,
                   dng_pixel_buffer& buffer, const dng_rect_int32& tile,
                   const dng_rect_int32& imageBounds) override;

  const dng_opcode_area& Area() const { return fAreaSpec; }
  // Entries before the fill. With a count of 256, a sample of 300 takes entry 255.
  uint32_t Count() const { return fCount; }
  // All 65536 entries.
  const uint16_t* Table() const;

 private:
  void FillTable(const uint16_t* table);

  dng_opcode_area fAreaSpec;
  std::unique_ptr<dng_memory_block> fTable;
  uint32_t fCount = 0;
};

class dng_opcode_MapPolynomial : public dng_inplace_opcode {
 public:
  // Sizes both coefficient arrays: a polynomial of degree 8 has nine terms, c0 to c8.
  static constexpr uint32_t kMaxDegree = 8;

  // Takes coefficients c0 .. cD, constant term first; trailing zero terms
  // lower the degree.
  dng_opcode_MapPolynomial(const dng_opcode_area& area, uint32_t degree,
                           const double* coefficient);
  explicit dng_opcode_MapPolynomial(dng_stream& stream);

  void WriteParameters(dng_stream& stream) const override;
  // Float buffers; sets the working coefficients for the stage and type.
  uint32_t BufferPixelTypeFor(uint32_t imagePixelType) override;
  dng_rect_int32 AffectedBounds(const dng_rect_int32& imageBounds) override;
  void ProcessArea(dng_negative& negative, uint32_t threadIndex,
                   dng_pixel_buffer& buffer, const dng_rect_int32& tile,
                   const dng_rect_int32& imageBounds) override;

  const dng_opcode_area& Area() const { return fAreaSpec; }
  uint32_t Degree() const { return fDegree; }
  // The index is not checked; it must be at most kMaxDegree.
  double Coefficient(uint32_t index) const { return fCoefficient[index]; }
  // Meaningful after BufferPixelTypeFor has run for the current image, which the in-place task
  // does in its constructor, ahead of the first ProcessArea.
  float WorkingCoefficient(uint32_t index) const {
    return fCoefficient32[index];
  }

 private:
  dng_opcode_area fAreaSpec;
  uint32_t fDegree = 0;
  double fCoefficient[kMaxDegree + 1] = {};
  // Belongs to the image being processed, since it depends on the stage and pixel type. One object
  // therefore cannot map two images of different types at the same time.
  float fCoefficient32[kMaxDegree + 1] = {};
};

// The per-row and per-column opcodes: a float32 entry for every selected
// row (or column) of the area. The area must not be empty.
class dng_opcode_PerLineTable : public dng_inplace_opcode {
 public:
  ~dng_opcode_PerLineTable() override;

  void WriteParameters(dng_stream& stream) const override;
  uint32_t BufferPixelTypeFor(uint32_t imagePixelType) override;
  dng_rect_int32 AffectedBounds(const dng_rect_int32& imageBounds) override;

  const dng_opcode_area& Area() const { return fAreaSpec; }
  uint32_t Count() const;
  float Entry(uint32_t index) const;

 protected:
  // Takes ownership of the table block. The subclass fixes the id and the direction, so a caller
  // cannot combine them wrongly.
  dng_opcode_PerLineTable(uint32_t opcodeID, bool perRow,
                          const dng_opcode_area& area,
                          std::unique_ptr<dng_memory_block> table);
  dng_opcode_PerLineTable(uint32_t opcodeID, bool perRow, const char* name,
                          dng_host& host, dng_stream& stream);

  const float* Entries() const;

  // An empty area means the whole image to SelectedBounds, so its own height or width could not
  // tell how many entries the table needs.
  dng_opcode_area fAreaSpec;
  bool fPerRow;
  std::unique_ptr<dng_memory_block> fTable;
};

class dng_opcode_DeltaPerRow : public dng_opcode_PerLineTable {
 public:
  dng_opcode_DeltaPerRow(const dng_opcode_area& area,
                         std::unique_ptr<dng_memory_block> table);
  dng_opcode_DeltaPerRow(dng_host& host, dng_stream& stream);

  // Float buffers; deltas are in the image's sample units.
  uint32_t BufferPixelTypeFor(uint32_t imagePixelType) override;
  void ProcessArea(dng_negative& negative, uint32_t threadIndex,
                   dng_pixel_buffer& buffer, const dng_rect_int32& tile,
                   const dng_rect_int32& imageBounds) override;

 private:
  // An offset depends on the unit of the samples, so it has to be brought to the range of the
  // float buffer before it is added.
  float fScale = 1.0f;
};

class dng_opcode_DeltaPerColumn : public dng_opcode_PerLineTable {
 public:
  dng_opcode_DeltaPerColumn(const dng_opcode_area& area,
                            std::unique_ptr<dng_memory_block> table);
  dng_opcode_DeltaPerColumn(dng_host& host, dng_stream& stream);

  uint32_t BufferPixelTypeFor(uint32_t imagePixelType) override;
  void ProcessArea(dng_negative& negative, uint32_t threadIndex,
                   dng_pixel_buffer& buffer, const dng_rect_int32& tile,
                   const dng_rect_int32& imageBounds) override;

 private:
  float fScale = 1.0f;
};

// Keeps the inherited BufferPixelTypeFor and has no scale field: a factor means the same in every
// sample unit.
class dng_opcode_ScalePerRow : public dng_opcode_PerLineTable {
 public:
  dng_opcode_ScalePerRow(const dng_opcode_area& area,
                         std::unique_ptr<dng_memory_block> table);
  dng_opcode_ScalePerRow(dng_host& host, dng_stream& stream);

  void ProcessArea(dng_negative& negative, uint32_t threadIndex,
                   dng_pixel_buffer& buffer, const dng_rect_int32& tile,
                   const dng_rect_int32& imageBounds) override;
};

class dng_opcode_ScalePerColumn : public dng_opcode_PerLineTable {
 public:
  dng_opcode_ScalePerColumn(const dng_opcode_area& area,
                            std::unique_ptr<dng_memory_block> table);
  dng_opcode_ScalePerColumn(dng_host& host, dng_stream& stream);

  void ProcessArea(dng_negative& negative, uint32_t threadIndex,
                   dng_pixel_buffer& buffer, const dng_rect_int32& tile,
                   const dng_rect_int32& imageBounds) override;
};
