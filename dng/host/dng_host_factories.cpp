// The host's default factories and runners: they make and run the layer's
// objects of every folder (EXIF, XMP, IFDs, negatives, images, opcodes), so
// they live above them all; the host's interface stays in base/, where
// every folder can reach it.
#include <memory>
#include <new>

#include "dng/base/dng_exceptions.h"
#include "dng/base/dng_host.h"
#include "dng/base/dng_memory.h"
#include "dng/image/dng_area_task.h"
#include "dng/image/dng_simple_image.h"
#include "dng/io/dng_ifd.h"
#include "dng/io/dng_shared.h"
#include "dng/metadata/dng_exif.h"
#include "dng/metadata/dng_xmp.h"
#include "dng/negative/dng_negative.h"
#include "dng/opcodes/dng_opcode_list.h"

// Runs the whole task on the calling thread as worker 0 without consulting ThreadLimit() or
// TaskAreaUnit(), so the work is finished when this returns.
void dng_host::RunAreaTask(dng_area_task& task, const dng_rect_int32& area) {
  dng_area_task::RunSingleThreaded(task, area, Allocator(), fSniffer);
}

std::unique_ptr<dng_exif> dng_host::MakeExif() {
  // Nothrow new gives null when memory runs out, and the test turns that into the library's own
  // error instead of std::bad_alloc. The other factories here that call new do the same.
  dng_exif* exif = new (std::nothrow) dng_exif();
  if (!exif) ThrowOutOfMemory();
  return std::unique_ptr<dng_exif>(exif);
}

std::unique_ptr<dng_xmp> dng_host::MakeXmp() {
  dng_xmp* xmp = new (std::nothrow) dng_xmp(Allocator());
  if (!xmp) ThrowOutOfMemory();
  return std::unique_ptr<dng_xmp>(xmp);
}

std::unique_ptr<dng_shared> dng_host::MakeShared() {
  dng_shared* shared = new (std::nothrow) dng_shared();
  if (!shared) ThrowOutOfMemory();
  return std::unique_ptr<dng_shared>(shared);
}

std::unique_ptr<dng_ifd> dng_host::MakeIfd() {
  dng_ifd* ifd = new (std::nothrow) dng_ifd();
  if (!ifd) ThrowOutOfMemory();
  return std::unique_ptr<dng_ifd>(ifd);
}

std::unique_ptr<dng_negative> dng_host::MakeNegative() {
  return dng_negative::Make(*this);
}

std::unique_ptr<dng_image> dng_host::MakeImage(const dng_rect_int32& bounds,
                                               uint32_t planes,
                                               uint32_t pixelType) {
  // The dng_image base constructor throws on empty bounds, zero planes or a pixel type with no
  // byte size. The language then frees the raw memory, so the null test below only concerns a
  // failed allocation.
  dng_image* image = new (std::nothrow)
      dng_simple_image(bounds, planes, pixelType, Allocator());
  if (!image) ThrowOutOfMemory();
  return std::unique_ptr<dng_image>(image);
}

std::unique_ptr<dng_opcode> dng_host::MakeOpcode(uint32_t opcodeID,
                                                 dng_stream& stream) {
  return MakeStandardOpcode(*this, opcodeID, stream);
}

// The image comes as a reference to its owning pointer, so ApplyAll can put another image in its
// place. A raw pointer to the image taken before the call may dangle afterwards.
void dng_host::RunOpcodeList(dng_opcode_sequence& list, dng_negative& negative,
                             std::unique_ptr<dng_image>& image) {
  list.ApplyAll(*this, negative, image);
}
