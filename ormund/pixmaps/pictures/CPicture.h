// Decoded pictures of the skin. CPicture is a value handle on one decoded
// PNG picture: copies share one counted body, and a change first gives the
// changing handle a body of its own. Pictures load from the program's
// resources ("PNGf" by default, types and names in any case) or from files.
// Counts change without locks: pictures belong to the user-interface thread.
#pragma once

#include <cstdint>

#include "ormund/core/CGeometry.h"

namespace Ormund {

class CBlock;
class CMemoryPixmap;
class CString;
class CVolEntry;

class CPicture {
 public:
  static constexpr const char* kResourceType = "PNGf";

  CPicture();
  // From a "PNGf" resource; a missing one leaves the picture empty.
  explicit CPicture(uint16_t id);
  explicit CPicture(const char* name);
  CPicture(const char* type, uint16_t id);
  CPicture(const char* type, const char* name);
  // From a file; an unreadable one leaves the picture empty.
  explicit CPicture(const CVolEntry& file);
  explicit CPicture(const CString& path);
  CPicture(const CPicture& other);
  CPicture& operator=(const CPicture& other);
  ~CPicture();

  // Empties this handle; other handles keep a shared picture.
  void Clear();
  // Gives this handle its own copy of a shared picture.
  void MakeUnique();

  // Each clears, then loads; true when a picture was loaded. Resource loads
  // pass the decoder's errors on; file loads answer false instead.
  bool Load(const char* type, uint16_t id);
  bool Load(const char* type, const char* name);
  bool Load(uint16_t id) { return Load(kResourceType, id); }
  bool Load(const char* name) { return Load(kResourceType, name); }
  bool Load(const CVolEntry& file);
  bool LoadPath(const CString& path);

  CMemoryPixmap* GetPixmap() const;
  bool IsEmpty() const { return GetPixmap() == nullptr; }
  int32_t GetWidth() const;
  int32_t GetHeight() const;
  CPoint GetSize() const;
  CRect GetBounds() const;

  // Fades the alpha plane of a grey-alpha or colour-alpha picture by the
  // factor (0 to 1) through the blend table; other pictures stay as they
  // are. A negative factor fades to 0.
  void SetOpacity(double factor);
  // Scales every colour plane's samples by the factor (low 8 bits kept).
  void ScaleColor(double factor);

  // Handles sharing this picture's body.
  int32_t GetShareCount() const;

 private:
  struct Body;

  void Release();
  // Decodes resource bytes into this handle's (unshared, empty) body.
  bool LoadResourceBytes(bool found, CBlock& bytes);

  Body* body_;
};

}  // namespace Ormund
