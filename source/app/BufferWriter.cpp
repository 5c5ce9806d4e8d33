/*
 * Describes the caller's memory once, as three interleaved 16-bit planes, and then lets the
 * buffer's own area copy put each tile in its place.
 */
#include "source/app/BufferWriter.h"

#include "fk/pipe/fk_pipe_buffer.h"

namespace Project {

BufferWriter::BufferWriter(uint16_t* first, const dng_rect_int32& area,
                           int32_t rowStep, int32_t colStep) {
  fSupports16 = true;
  fAcceptsSigned16 = false;
  fAcceptsUnsigned16 = true;
  fInPlace = true;
  fBuffer.fArea = area;
  fBuffer.fPlane = 0;
  fBuffer.fPlanes = 3;
  fBuffer.fRowStep = rowStep;
  fBuffer.fColStep = colStep;
  // A pixel's three samples lie side by side; packed pixels are 3 samples apart.
  fBuffer.fPlaneStep = 1;
  fBuffer.fPixelType = kPixelType_uint16;
  fBuffer.fPixelSize = 2;
  fBuffer.fData = first;
}

BufferWriter::~BufferWriter() = default;

void BufferWriter::Process16(fk_pipe&, uint32_t, fk_pipe_buffer_16& buffer,
                             const dng_rect_int32& dstArea) {
  fBuffer.CopyAreaFrom(buffer.Buffer(), dstArea, 0, 0, 3);
}

}  // namespace Project
