// The builder registry of the layout language: one builder object per window
// or pane class, registered under the class name that layout texts use, and
// the build context's typed attribute queries through which builders read a
// layout. The layout language implements the context; tests use the
// map-backed one here.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "ormund/core/CGeometry.h"
#include "ormund/core/CObjID.h"
#include "ormund/core/CString.h"

namespace Ormund {

class CView;

// The size a layout leaves unset.
inline constexpr int32_t kLayoutSizeNotGiven = static_cast<int32_t>(0x80000000u);
// A computed size, 0 when the layout left it unset.
inline constexpr int32_t LayoutSizeOrZero(int32_t size) {
  return size == kLayoutSizeNotGiven ? 0 : size;
}

class CQelBuildContext {
 public:
  virtual ~CQelBuildContext();

  // Each answers the default when the attribute is absent or unreadable.
  virtual int32_t ReadInteger(const char* name, int32_t defaultValue) const = 0;
  virtual bool ReadBoolean(const char* name, bool defaultValue) const = 0;
  virtual uint32_t ReadFlags(const char* name, uint32_t defaultValue) const = 0;
  virtual CObjID ReadObjID(const char* name, CObjID defaultValue) const = 0;
  // Whether the attribute is there; the text is left alone when not.
  virtual bool ReadString(const char* name, CString& text) const = 0;
  // The computed size of the built view, kLayoutSizeNotGiven when unset.
  virtual int32_t GetComputedWidth() const = 0;
  virtual int32_t GetComputedHeight() const = 0;
  // The built view's frame in its parent (the layout's placement of it);
  // an empty frame by default.
  virtual CRect ReadViewFrame(const CView*) const { return CRect(); }
};

// Attributes held as texts: integers in decimal or 0x hex, booleans as
// "true"/"false"/"1"/"0", identifiers as their names.
class CMapBuildContext : public CQelBuildContext {
 public:
  void Set(const std::string& name, const std::string& value) { fValues[name] = value; }
  void SetComputedSize(int32_t width, int32_t height) {
    fWidth = width;
    fHeight = height;
  }

  int32_t ReadInteger(const char* name, int32_t defaultValue) const override;
  bool ReadBoolean(const char* name, bool defaultValue) const override;
  uint32_t ReadFlags(const char* name, uint32_t defaultValue) const override;
  CObjID ReadObjID(const char* name, CObjID defaultValue) const override;
  bool ReadString(const char* name, CString& text) const override;
  int32_t GetComputedWidth() const override { return fWidth; }
  int32_t GetComputedHeight() const override { return fHeight; }
  void SetViewFrame(const CRect& frame) { fFrame = frame; }
  CRect ReadViewFrame(const CView*) const override { return fFrame; }

 private:
  const std::string* Find(const char* name) const;
  std::map<std::string, std::string> fValues;
  int32_t fWidth = kLayoutSizeNotGiven;
  int32_t fHeight = kLayoutSizeNotGiven;
  CRect fFrame;
};

// A builder registers itself under its class name while it lives. A second
// builder of one name shadows the first until it goes.
class CViewBuilderBase {
 public:
  explicit CViewBuilderBase(const char* className);
  virtual ~CViewBuilderBase();
  CViewBuilderBase(const CViewBuilderBase&) = delete;
  CViewBuilderBase& operator=(const CViewBuilderBase&) = delete;

  const char* GetClassName() const { return fClassName; }

  // The builder registered under the name, or none.
  static CViewBuilderBase* Find(const char* className);

 private:
  const char* fClassName;
  CViewBuilderBase* fShadowed = nullptr;
};

// Touches every builder of the framework so each is in the program; the
// number of builders registered now.
uint32_t ReferenceAllBuilders();

}  // namespace Ormund
