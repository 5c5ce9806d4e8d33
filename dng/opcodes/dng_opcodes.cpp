/*
 * Decides whether an opcode runs and carries the pixel work of filter and in-place opcodes through
 * tiled, threaded tasks. Apply finds the affected area, wraps the opcode in a task and gives it to
 * the host; the task calls back for the buffer type when constructed, PrepareBuffers at the start
 * and ProcessArea for each tile. Filter opcodes read one image and write another, while in-place
 * opcodes change the image they are given. All threads share the opcode object, so scratch data
 * has to be kept apart by thread index. The area type at the end works out which rows, columns and
 * planes an opcode touches.
 */
#include "dng/opcodes/dng_opcodes.h"

#include <algorithm>
#include <utility>

#include "dng/base/dng_exceptions.h"
#include "dng/base/dng_host.h"
#include "dng/base/dng_memory.h"
#include "dng/image/dng_image.h"
#include "dng/image/dng_pixel_buffer.h"
#include "dng/io/dng_stream.h"
#include "dng/negative/dng_negative.h"

void CheckOpcodeBytesLeft(dng_stream& stream, uint64_t count) {
  const uint64_t length = stream.TotalLength();
  const uint64_t position = stream.Position();
  // Testing the position first keeps the subtraction from wrapping, and subtracting instead of
  // adding keeps a huge count from overflowing. At position 90 of 100, a count of 10 passes and 11
  // throws.
  if (position > length || count > length - position)
    ThrowBadFormat("Opcode parameters run past the end of the data");
}

// ---------------------------------------------------------------- dng_opcode

dng_opcode::dng_opcode(uint32_t opcodeID, uint32_t minVersion, uint32_t flags)
    : fOpcodeID(opcodeID),
      fMinVersion(minVersion),
      fFlags(flags),
      fWasReadFromStream(false) {}

// Reads the version and flags, and leaves the stream at the parameter byte count for the subclass.
// The id was read by the caller.
dng_opcode::dng_opcode(uint32_t opcodeID, dng_stream& stream, const char*)
    : fOpcodeID(opcodeID), fMinVersion(0), fFlags(0), fWasReadFromStream(true) {
  fMinVersion = stream.ReadU32();
  fFlags = stream.ReadU32();
}

dng_opcode::~dng_opcode() = default;

bool dng_opcode::HasNoEffect() const { return false; }

bool dng_opcode::AcceptsNegative(const dng_negative&) const { return true; }

void dng_opcode::WriteParameters(dng_stream& stream) const {
  // A zero byte count, not nothing: readers expect the count even from an opcode without
  // parameters.
  stream.WriteU32(0);
}

// The order of the tests matters. A preview skip comes first, so an opcode too new to be
// understood does not stop a preview it would be left out of anyway.
bool dng_opcode::ShouldApply(dng_host& host, dng_negative& negative) const {
  if (SkipIfPreview() && host.ForPreview()) {
    // The result now lacks a step, so the negative is marked as a preview although this method
    // otherwise just answers a question.
    negative.SetIsPreview(true);
    return false;
  }
  // Applies to opcodes from a stream; one built by the program itself is not held to the version
  // limit.
  if (MinVersion() > dngVersion_OpcodesUnderstood && WasReadFromStream()) {
    if (Optional()) return false;
    ThrowBadFormat("Opcode needs a newer DNG version");
  }
  // Throws for optional opcodes too, and before HasNoEffect is asked.
  if (!AcceptsNegative(negative))
    ThrowBadFormat("Opcode does not fit the negative");
  return !HasNoEffect();
}

// --------------------------------------------------------- dng_filter_opcode

uint32_t dng_filter_opcode::BufferPixelTypeFor(uint32_t imagePixelType) {
  return imagePixelType;
}

dng_rect_int32 dng_filter_opcode::AffectedBounds(
    const dng_rect_int32& imageBounds) {
  return imageBounds;
}

dng_point_int32 dng_filter_opcode::SourceRepeat() {
  return dng_point_int32(1, 1);
}

// The default suits opcodes that need just the matching source pixel. One that looks at neighbours
// must return a larger area, or those pixels will not be in its source buffer.
dng_rect_int32 dng_filter_opcode::SourceAreaFor(const dng_rect_int32& dstArea,
                                                const dng_rect_int32&) {
  return dstArea;
}

// Measures the source area of a tile placed at the origin: if an override adds 2 pixels on each
// side, 64 x 64 becomes 68 x 68. An opcode whose margin varies with position must override this as
// well, since the origin need not give the largest size.
dng_point_int32 dng_filter_opcode::SourceTileSizeFor(
    const dng_point_int32& dstTileSize, const dng_rect_int32& imageBounds) {
  return SourceAreaFor(dng_rect_int32(0, 0, dstTileSize.v, dstTileSize.h),
                       imageBounds)
      .Size();
}

void dng_filter_opcode::PrepareBuffers(dng_negative&, uint32_t,
                                       const dng_point_int32&,
                                       const dng_rect_int32&, uint32_t,
                                       uint32_t, dng_memory_allocator&) {}

// The source stays untouched while tiles run, so they can read neighbours that other threads have
// already processed.
void dng_filter_opcode::Apply(dng_host& host, dng_negative& negative,
                              std::unique_ptr<dng_image>& image) {
  const dng_rect_int32 affected = AffectedBounds(image->Bounds());
  if (affected.IsEmpty()) return;

  // A partial change keeps the samples outside the affected area.
  std::unique_ptr<dng_image> dstImage =
      affected == image->Bounds()
          ? host.MakeImage(image->Bounds(), image->Planes(), image->PixelType())
          : image->Clone();

  dng_filter_opcode_task task(*this, negative, *image, *dstImage);
  host.RunAreaTask(task, affected);

  // Swapped in after the whole task has finished; if it throws, the caller still has the original
  // image.
  image = std::move(dstImage);
}

// -------------------------------------------------------- dng_inplace_opcode

uint32_t dng_inplace_opcode::BufferPixelTypeFor(uint32_t imagePixelType) {
  return imagePixelType;
}

dng_rect_int32 dng_inplace_opcode::AffectedBounds(
    const dng_rect_int32& imageBounds) {
  return imageBounds;
}

void dng_inplace_opcode::PrepareBuffers(dng_negative&, uint32_t,
                                        const dng_point_int32&,
                                        const dng_rect_int32&, uint32_t,
                                        uint32_t, dng_memory_allocator&) {}

// Needs no second image, but tiles are stored as they finish, so a failure midway leaves the image
// partly changed.
void dng_inplace_opcode::Apply(dng_host& host, dng_negative& negative,
                               std::unique_ptr<dng_image>& image) {
  const dng_rect_int32 affected = AffectedBounds(image->Bounds());
  if (affected.IsEmpty()) return;
  dng_inplace_opcode_task task(*this, negative, *image);
  host.RunAreaTask(task, affected);
}

// -------------------------------------------------------- dng_opcode_Unknown

dng_opcode_Unknown::dng_opcode_Unknown(dng_host& host, uint32_t opcodeID,
                                       dng_stream& stream)
    : dng_opcode(opcodeID, stream, nullptr) {
  // With a size of 0 no block is made, and a null fData is what WriteParameters takes as an empty
  // parameter list.
  const uint32_t size = stream.ReadU32();
  if (size) {
    // A count larger than the data is a broken list, not a memory problem.
    CheckOpcodeBytesLeft(stream, size);
    fData = host.AllocateBlock(size);
    stream.ReadBytes(fData->Data(), size);
  }
}

dng_opcode_Unknown::~dng_opcode_Unknown() = default;

void dng_opcode_Unknown::WriteParameters(dng_stream& stream) const {
  if (fData) {
    stream.WriteU32(fData->ByteCount());
    stream.WriteBytes(fData->Data(), fData->ByteCount());
  } else {
    stream.WriteU32(0);
  }
}

void dng_opcode_Unknown::Apply(dng_host&, dng_negative&,
                               std::unique_ptr<dng_image>&) {
  // Nothing is done to the image in either case: an optional opcode is passed over, a required one
  // stops the processing.
  if (Optional()) return;
  ThrowBadFormat("Unsupported required opcode");
}

// ---------------------------------------------------- dng_filter_opcode_task

dng_filter_opcode_task::dng_filter_opcode_task(dng_filter_opcode& opcode,
                                               dng_negative& negative,
                                               const dng_image& srcImage,
                                               dng_image& dstImage)
    : dng_filter_task(srcImage, dstImage),
      fOpcode(opcode),
      fNegative(negative) {
  // This call may also set up state in the opcode for this image, so it has to come before any
  // ProcessArea.
  fSrcPixelType = opcode.BufferPixelTypeFor(srcImage.PixelType());
  fDstPixelType = fSrcPixelType;
  fSrcRepeat = opcode.SourceRepeat();
}

dng_rect_int32 dng_filter_opcode_task::SourceAreaFor(
    const dng_rect_int32& dstArea) const {
  return fOpcode.SourceAreaFor(dstArea, fDstImage.Bounds());
}

dng_point_int32 dng_filter_opcode_task::SourceTileSizeFor(
    const dng_point_int32& dstTileSize) const {
  return fOpcode.SourceTileSizeFor(dstTileSize, fDstImage.Bounds());
}

void dng_filter_opcode_task::BeginTask(uint32_t threadCount,
                                       const dng_point_int32& tileSize,
                                       dng_memory_allocator& allocator,
                                       dng_abort_sniffer* sniffer) {
  dng_filter_task::BeginTask(threadCount, tileSize, allocator, sniffer);
  // Called once per run, giving the opcode its chance to allocate scratch memory for each thread
  // before tiles arrive.
  fOpcode.PrepareBuffers(fNegative, threadCount, tileSize, fDstImage.Bounds(),
                         fDstPlanes, fDstPixelType, allocator);
}

void dng_filter_opcode_task::ProcessArea(uint32_t threadIndex,
                                         dng_pixel_buffer& srcBuffer,
                                         dng_pixel_buffer& dstBuffer) {
  fOpcode.ProcessArea(fNegative, threadIndex, srcBuffer, dstBuffer,
                      dstBuffer.fArea, fDstImage.Bounds());
}

// --------------------------------------------------- dng_inplace_opcode_task

dng_inplace_opcode_task::dng_inplace_opcode_task(dng_inplace_opcode& opcode,
                                                 dng_negative& negative,
                                                 dng_image& image)
    : fOpcode(opcode),
      fNegative(negative),
      fImage(image),
      fPixelType(opcode.BufferPixelTypeFor(image.PixelType())),
      fPixelSize(PixelTypeByteSize(fPixelType)) {
  // The size is computed from fPixelType in the initializer list, so the class must declare the
  // type before the size. A size of 0 would give buffers without room for a single sample.
  if (fPixelSize == 0) ThrowProgramError("Opcode buffer type has no size");
}

dng_inplace_opcode_task::~dng_inplace_opcode_task() = default;

void dng_inplace_opcode_task::BeginTask(uint32_t threadCount,
                                        const dng_point_int32& tileSize,
                                        dng_memory_allocator& allocator,
                                        dng_abort_sniffer*) {
  // A negative size becomes 0 here instead of a huge unsigned number.
  const uint32_t height = tileSize.v > 0 ? uint32_t(tileSize.v) : 0;
  const uint32_t width = tileSize.h > 0 ? uint32_t(tileSize.h) : 0;
  // Pads the row width with the same rounding as ProcessTile, so a full tile fits its buffer
  // exactly as laid out there.
  const uint32_t bytes =
      ComputeBlockByteCount(RoundUpForPixelSize(width, fPixelSize), height,
                            fImage.Planes(), fPixelSize);
  // Releases buffers of an earlier run first, so the old and new sets are never held together.
  for (auto& block : fBuffer) block.reset();
  const uint32_t threads = std::min(threadCount, kMaxDngThreads);
  for (uint32_t t = 0; t < threads; ++t) fBuffer[t] = allocator.NewBlock(bytes);

  fOpcode.PrepareBuffers(fNegative, threadCount, tileSize, fImage.Bounds(),
                         fImage.Planes(), fPixelType, allocator);
}

void dng_inplace_opcode_task::ProcessTile(uint32_t threadIndex,
                                          const dng_rect_int32& tile,
                                          dng_abort_sniffer*) {
  if (threadIndex >= kMaxDngThreads || !fBuffer[threadIndex])
    ThrowProgramError("Opcode task thread without a buffer");

  // Each row holds its planes one after another. With a padded width of 104 and 3 planes the row
  // step is 312 samples, and column 5 of plane 2 lies at 2 * 104 + 5 = 213 within its row.
  const uint32_t planeStep = RoundUpForPixelSize(tile.W(), fPixelSize);
  const uint64_t rowStep = uint64_t(planeStep) * fImage.Planes();
  const dng_memory_block& block = *fBuffer[threadIndex];
  // The step goes into a signed 32-bit field below, so it is checked before the cast. The byte
  // check covers a tile larger than the size announced to BeginTask.
  if (rowStep > uint64_t(INT32_MAX) ||
      rowStep * tile.H() * fPixelSize > block.ByteCount())
    ThrowProgramError("Opcode tile larger than its buffer");

  dng_pixel_buffer buffer;
  buffer.fArea = tile;
  buffer.fPlane = 0;
  buffer.fPlanes = fImage.Planes();
  buffer.fColStep = 1;
  buffer.fPlaneStep = int32_t(planeStep);
  buffer.fRowStep = int32_t(rowStep);
  buffer.fPixelType = fPixelType;
  buffer.fPixelSize = fPixelSize;
  buffer.fData = fBuffer[threadIndex]->Data();

  fImage.FetchPixels(buffer, dng_image::edge_none, 1, 1);
  fOpcode.ProcessArea(fNegative, threadIndex, buffer, tile, fImage.Bounds());
  // Writes the whole tile back, including samples the opcode left alone, so the fetch above must
  // have filled all of them.
  fImage.StorePixels(buffer);
}

// ----------------------------------------------------------- dng_opcode_area

void dng_opcode_area::Read(dng_stream& stream) {
  fArea.t = int32_t(stream.ReadU32());
  fArea.l = int32_t(stream.ReadU32());
  fArea.b = int32_t(stream.ReadU32());
  fArea.r = int32_t(stream.ReadU32());
  fPlane = stream.ReadU32();
  fPlanes = stream.ReadU32();
  fRowPitch = stream.ReadU32();
  fColPitch = stream.ReadU32();
  if (fPlanes < 1 || fRowPitch < 1 || fColPitch < 1)
    ThrowBadFormat("Bad opcode area");
  // An empty area stands for the whole image and has no corner from which a pitch could be
  // counted, so pitches other than 1 are refused.
  if (fArea.IsEmpty() && (fRowPitch != 1 || fColPitch != 1))
    ThrowBadFormat("Bad opcode area");
}

// Same order as Read. The casts keep the bits, so a coordinate of -1 is written as 4294967295 and
// reads back as -1.
void dng_opcode_area::Write(dng_stream& stream) const {
  stream.WriteU32(uint32_t(fArea.t));
  stream.WriteU32(uint32_t(fArea.l));
  stream.WriteU32(uint32_t(fArea.b));
  stream.WriteU32(uint32_t(fArea.r));
  stream.WriteU32(fPlane);
  stream.WriteU32(fPlanes);
  stream.WriteU32(fRowPitch);
  stream.WriteU32(fColPitch);
}

// Shrinks the tile to the box whose first and last rows and columns are all selected, so a caller
// can start at its corner and step by the pitch. An empty result means nothing in the tile is
// selected.
dng_rect_int32 dng_opcode_area::SelectedBounds(
    const dng_rect_int32& tile) const {
  if (fArea.IsEmpty()) return tile;

  const dng_rect_int32 overlap = IntersectRects(fArea, tile);
  if (overlap.IsEmpty()) return dng_rect_int32();

  // Computed in 64 bits: pitches may be as large as 2^32 - 1.
  const int64_t rowPitch = fRowPitch ? fRowPitch : 1;
  const int64_t colPitch = fColPitch ? fColPitch : 1;
  // Rounds up to the next selected row, counted from the area's top and not the tile's, so
  // neighbouring tiles agree. With an area from row 10, a pitch of 4 and a tile from row 20: 10 +
  // 4 * ((10 + 3) / 4) = 22.
  const int64_t top =
      fArea.t +
      rowPitch * ((int64_t(overlap.t) - fArea.t + rowPitch - 1) / rowPitch);
  const int64_t left =
      fArea.l +
      colPitch * ((int64_t(overlap.l) - fArea.l + colPitch - 1) / colPitch);
  // A tile can fall between two selected lines: with the same area and pitch, rows 23 to 25 give a
  // top of 26, which is past the overlap.
  if (top >= overlap.b || left >= overlap.r) return dng_rect_int32();

  const int64_t height = overlap.b - top;
  const int64_t width = overlap.r - left;
  // Ends just after the last selected row. From 22 with the overlap ending at 32, the height is 10
  // and the bottom 22 + 1 + 4 * (9 / 4) = 31, covering rows 22, 26 and 30.
  const int64_t bottom = top + 1 + rowPitch * ((height - 1) / rowPitch);
  const int64_t right = left + 1 + colPitch * ((width - 1) / colPitch);
  return dng_rect_int32(int32_t(top), int32_t(left), int32_t(bottom),
                        int32_t(right));
}

// Rounds up because the first row is always selected: 10 rows at a pitch of 4 select rows 0, 4 and
// 8, so 3. The sum needs 64 bits, as a pitch near 2^32 would overflow it.
uint32_t dng_opcode_area::RowCount() const {
  const uint64_t pitch = fRowPitch ? fRowPitch : 1;
  return uint32_t((uint64_t(fArea.H()) + pitch - 1) / pitch);
}

uint32_t dng_opcode_area::ColCount() const {
  const uint64_t pitch = fColPitch ? fColPitch : 1;
  return uint32_t((uint64_t(fArea.W()) + pitch - 1) / pitch);
}

// One past the last plane to process, capped at the planes present: plane 1 with 5 planes in a
// 3-plane buffer ends at 3. If the area starts beyond the buffer, the end is not above fPlane and
// a loop from fPlane does not run.
uint32_t dng_opcode_area::PlaneEnd(uint32_t bufferPlanes) const {
  const uint64_t end = uint64_t(fPlane) + fPlanes;
  return uint32_t(std::min<uint64_t>(end, bufferPlanes));
}
