// The six pictures one skin element shows in its states (normal, pressed,
// rollover, inactive, disabled, disabled in an inactive window), as a value
// handle whose copies share one counted body. A state without a resource of
// its own takes another state's picture; the inactive one is a faded copy.
#pragma once

#include <cstdint>

#include "ormund/core/CGeometry.h"
#include "ormund/pixmaps/pictures/CPicture.h"

namespace Ormund {

class CString;
class CVolEntry;

class CPictureSet {
 public:
  enum State : int32_t {
    kNormal = 0,
    kPressed,
    kRollover,
    kInactive,
    kDisabled,
    kDisabledInactive,
    kStateCount
  };

  CPictureSet();
  // The six "PICn" ... "PICx" resources of one id or name.
  explicit CPictureSet(uint16_t id);
  explicit CPictureSet(const char* name);
  // Every state from one picture file.
  explicit CPictureSet(const CVolEntry& file);
  explicit CPictureSet(const CString& path);
  CPictureSet(const CPictureSet& other);
  CPictureSet& operator=(const CPictureSet& other);
  ~CPictureSet();

  void Clear();
  void Load(uint16_t id);
  void Load(const char* name);
  void Load(const CVolEntry& file);
  void LoadPath(const CString& path);

  CPicture GetNormalPicture() const { return Get(kNormal); }
  CPicture GetPressedPicture() const { return Get(kPressed); }
  CPicture GetRolloverPicture() const { return Get(kRollover); }
  CPicture GetInactivePicture() const { return Get(kInactive); }
  CPicture GetDisabledPicture() const { return Get(kDisabled); }
  CPicture GetDisabledInactivePicture() const { return Get(kDisabledInactive); }
  // 1 to 5 name the other states; any other index is normal.
  CPicture GetPictureByIndex(int32_t index) const;
  // The state a control is in: pressed before rollover before normal in
  // an active window; the inactive and disabled states otherwise. Button
  // faces and flyout marks take their state by the same rule.
  static State StateFromFlags(bool enabled, bool windowActive, bool pressed, bool rollover);
  // The picture of that state.
  CPicture GetStatePicture(bool enabled, bool windowActive, bool pressed, bool rollover) const;

  int32_t GetNormalWidth() const { return Get(kNormal).GetWidth(); }
  int32_t GetNormalHeight() const { return Get(kNormal).GetHeight(); }
  CPoint GetNormalSize() const { return Get(kNormal).GetSize(); }
  CRect GetNormalBounds() const { return Get(kNormal).GetBounds(); }

  int32_t GetShareCount() const;

 private:
  struct Body;

  const CPicture& Get(int32_t state) const;
  void Release();
  // Gives this handle a body of its own with six empty pictures.
  void Own();
  template <class Key>
  void LoadStates(Key key);
  void DeriveFromNormal();

  Body* body_;
};

}  // namespace Ormund
