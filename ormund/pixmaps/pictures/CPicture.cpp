/*
 * Keeps a decoded pixmap in a counted body that copies of a picture share until one of them is
 * changed. Every load first empties the picture through Clear, then decodes from a resource or a
 * file, so a load that fails leaves it empty and not with its old image. The colour and opacity
 * changes call MakeUnique before they write, which keeps the other sharers' pixels as they were.
 * The count is a plain integer, so sharers must not be copied or released from several threads at
 * once.
 */
#include "ormund/pixmaps/pictures/CPicture.h"

#include <cmath>

#include "ormund/core/CBlock.h"
#include "ormund/core/CContainer.h"
#include "ormund/core/CFilePort.h"
#include "ormund/core/CResourceFile.h"
#include "ormund/core/CString.h"
#include "ormund/core/CVolEntry.h"
#include "ormund/pixmaps/kernels/CBlendTable.h"
#include "ormund/pixmaps/kernels/PlaneKernels.h"
#include "ormund/pixmaps/png/CPNGDecoder.h"
#include "ormund/pixmaps/raster/CMemoryPixmap.h"

namespace Ormund {

// Starts with a count of 1 for the picture that creates it, and owns its pixmap.
struct CPicture::Body {
  int32_t refCount = 1;
  CMemoryPixmap* pixmap = nullptr;
  ~Body() { delete pixmap; }
};

namespace {

// The caller takes ownership of the result.
CMemoryPixmap* Decode(CContainer& container) {
  CPNGDecoder decoder;
  return decoder.DecodeFromStart(container).release();
}

}  // namespace

CPicture::CPicture() : body_(new Body) {}

// The delegating constructors have a finished object: when a load throws,
// the destructor releases the body.
CPicture::CPicture(uint16_t id) : CPicture() { Load(id); }
CPicture::CPicture(const char* name) : CPicture() { Load(name); }
CPicture::CPicture(const char* type, uint16_t id) : CPicture() { Load(type, id); }
CPicture::CPicture(const char* type, const char* name) : CPicture() { Load(type, name); }
CPicture::CPicture(const CVolEntry& file) : CPicture() { Load(file); }
CPicture::CPicture(const CString& path) : CPicture() { LoadPath(path); }

CPicture::CPicture(const CPicture& other) : body_(other.body_) { ++body_->refCount; }

CPicture& CPicture::operator=(const CPicture& other) {
  // Self-assignment and assignment between pictures that already share a body are the same case,
  // and neither changes the count.
  if (body_ != other.body_) {
    ++other.body_->refCount;
    Release();
    body_ = other.body_;
  }
  return *this;
}

CPicture::~CPicture() { Release(); }

// Leaves body_ null, so every caller but the destructor must set a new body straight away; the
// other methods use it without a test.
void CPicture::Release() {
  if (--body_->refCount == 0) delete body_;
  body_ = nullptr;
}

void CPicture::Clear() {
  if (body_->refCount == 1) {
    delete body_->pixmap;
    body_->pixmap = nullptr;
    return;
  }
  // Other sharers keep the old pixmap. The new body is allocated before the old one is let go, so
  // a failed allocation leaves this picture as it was.
  Body* fresh = new Body;
  Release();
  body_ = fresh;
}

void CPicture::MakeUnique() {
  if (body_->refCount == 1) return;
  // The copy is finished before the shared body is released; if copying throws, the picture still
  // shares its old body.
  Body* own = new Body;
  try {
    if (body_->pixmap) own->pixmap = new CMemoryPixmap(*body_->pixmap);
  } catch (...) {
    delete own;
    throw;
  }
  Release();
  body_ = own;
}

bool CPicture::Load(const char* type, uint16_t id) {
  Clear();
  CMemoryBlock block;
  const bool found = CResourceFile().LoadByID(block, type, id);
  return LoadResourceBytes(found, block);
}

bool CPicture::Load(const char* type, const char* name) {
  Clear();
  CMemoryBlock block;
  const bool found = CResourceFile().LoadByName(block, type, name);
  return LoadResourceBytes(found, block);
}

// The result says whether the resource was found. Whatever Decode throws goes on to the caller,
// unlike the file load, which catches it and returns false.
bool CPicture::LoadResourceBytes(bool found, CBlock& bytes) {
  if (!found) return false;
  CBlockContainer container(bytes);
  body_->pixmap = Decode(container);
  return true;
}

bool CPicture::Load(const CVolEntry& file) {
  Clear();
  try {
    CFileContainer container(file, CFilePort::kReadOnly);
    body_->pixmap = Decode(container);
  } catch (...) {
    // An unreadable or damaged file is an empty picture.
    return false;
  }
  return body_->pixmap != nullptr;
}

bool CPicture::LoadPath(const CString& path) {
  Clear();
  CVolEntry file;
  // No search: the path itself must name a file.
  if (!FindFile(path, file, false)) return false;
  return Load(file);
}

CMemoryPixmap* CPicture::GetPixmap() const { return body_->pixmap; }

int32_t CPicture::GetWidth() const { return body_->pixmap ? body_->pixmap->GetWidth() : 0; }

int32_t CPicture::GetHeight() const { return body_->pixmap ? body_->pixmap->GetHeight() : 0; }

CPoint CPicture::GetSize() const { return CPoint(GetWidth(), GetHeight()); }

CRect CPicture::GetBounds() const { return body_->pixmap ? body_->pixmap->GetBounds() : CRect(); }

int32_t CPicture::GetShareCount() const { return body_->refCount; }

void CPicture::SetOpacity(double factor) {
  if (!body_->pixmap) return;
  MakeUnique();
  // Rounded half away from zero and limited to 255; a negative factor (no
  // caller passes one) fades to nothing.
  double level = std::round(factor * 255.0);
  // Written as a negated test so that a NaN factor also ends up as 0. A factor of 0.5 gives 127.5,
  // rounded to 128.
  if (!(level > 0)) level = 0;
  if (level > 255) level = 255;
  CMemoryPixmap& pixmap = *body_->pixmap;
  const int32_t planes = pixmap.GetPlaneCount();
  // Two planes mean grey and alpha, four mean colour and alpha; other counts have no alpha to
  // fade.
  if (planes != 2 && planes != 4) return;
  CPixelBuffer alpha;
  pixmap.GetPlanes(alpha, 0, 0, 0, 0, planes - 1, 1);
  // Only the alpha plane is scaled, through the table row for the level: at 128, alpha 200 becomes
  // 100.
  kernels::MapPlanesRow8(alpha, GetBlendTable()->GetData(), static_cast<uint8_t>(level));
}

void CPicture::ScaleColor(double factor) {
  if (!body_->pixmap) return;
  MakeUnique();
  uint8_t table[256];
  for (int v = 0; v < 256; ++v) {
    // Results past 255 wrap around and are not limited: 200 x 1.5 gives 300, stored as 44. A
    // negative result wraps upwards, so -9 becomes 247, and one that is not finite becomes 0.
    const double scaled = std::trunc(v * factor + 0.5);
    double low = std::isfinite(scaled) ? std::fmod(scaled, 256.0) : 0.0;
    if (low < 0) low += 256.0;
    table[v] = static_cast<uint8_t>(low);
  }
  CMemoryPixmap& pixmap = *body_->pixmap;
  const int32_t planes = pixmap.GetPlaneCount();
  // With two or four planes the last is alpha and is left out, so the scaling does not alter
  // opacity.
  const int32_t colourPlanes = planes == 2 || planes == 4 ? planes - 1 : planes;
  CPixelBuffer colour;
  if (pixmap.GetPlanes(colour, 0, 0, 0, 0, 0, colourPlanes) > 0) kernels::MapPlanes8(colour, table);
}

}  // namespace Ormund
