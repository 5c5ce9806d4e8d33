// The builder registry of the layout language: one builder object per window
// or pane class, registered under the class name that layout texts use, and
// the build context through which builders and constructors read a layout:
// the node's layout record and its attributes as typed values. The layout
// language implements the context; the window layer's tests use a
// map-backed one (CMapBuildContext.h).
#pragma once

#include <cstdint>
#include <string>

#include "ormund/core/CGeometry.h"
#include "ormund/core/CObjID.h"
#include "ormund/core/CString.h"
#include "ormund/drawing/layout/LayoutAttributes.h"
#include "ormund/windows/builders/CQelLayoutRecord.h"

namespace Ormund {

class CPicture;
class CPictureSet;
class CView;
struct CNumber;

// One looked-up attribute: its integer (kLayoutSizeNotGiven when it has no
// number) and its text, null when it was not given as a string.
struct CQelAttribute {
  int32_t integer = kLayoutSizeNotGiven;
  const char* text = nullptr;
};

// The drawing layer's attribute source is answered by the same object, so
// the button face registry reads the build being run.
class CQelBuildContext : public CLayoutAttributeSource {
 public:
  ~CQelBuildContext() override;

  int32_t ReadInteger(const char* name, int32_t defaultValue) const final {
    return GetInteger(name, defaultValue);
  }
  bool ReadString(const char* name, CString& text) const final { return FindString(name, text); }

  // The build's attribute sources. A node attribute is looked up along the
  // running node's scope chain; a scope attribute in the build's top scope.
  // Both answer false when no build runs.
  virtual bool LookupAttribute(const char* name, CQelAttribute& value) const = 0;
  virtual bool LookupScopeAttribute(const char* name, CQelAttribute& value) const = 0;
  // A variable the node's children inherit; nothing when no node begins.
  virtual void SetNodeAttribute(const char* name, int32_t value) const = 0;
  // A named integer in the top scope, seen by every node evaluated after it.
  virtual void DefineConstant(const char* name, int32_t value) const = 0;

  virtual CQelLayoutRecord& GetLayoutRecord() = 0;
  virtual const CQelLayoutRecord& GetLayoutRecord() const = 0;
  // Writes the record's width and height to the size target when measuring.
  virtual void StoreMeasuredSize() = 0;
  // The caller's opaque value (pointer-sized: builders pass objects in it).
  virtual uintptr_t GetClientData() const = 0;
  // The per-node dispatch to the builders.
  virtual void BeginView(const char* className) = 0;
  virtual CView* EndView(const char* className, CView* parent) = 0;

  // The built view's frame in its parent: with a parent and
  // "frame_interior", the parent's interior of that kind; else the record's
  // position and size less the node's cushions (frames are in the parent's
  // own coordinates).
  virtual CRect ReadViewFrame(const CView* parent) const;

  // The computed size of the node, kLayoutSizeNotGiven when unset.
  int32_t GetComputedWidth() const { return GetLayoutRecord().width; }
  int32_t GetComputedHeight() const { return GetLayoutRecord().height; }

  // Typed queries of the node's attributes. A find form reports whether the
  // attribute is given and leaves the output alone when not; a get form
  // answers the default then. Undefined numbers read as the marker, true,
  // 0.0 and the empty identifier, picture or picture set.
  bool FindBoolean(const char* name, bool& value) const { return Find(false, name, value); }
  bool FindInteger(const char* name, int32_t& value) const { return Find(false, name, value); }
  bool FindReal(const char* name, double& value) const { return Find(false, name, value); }
  bool FindObjID(const char* name, CObjID& value) const { return Find(false, name, value); }
  bool FindCommandID(const char* name, CCommandID& value) const { return Find(false, name, value); }
  bool FindMenuID(const char* name, CMenuID& value) const { return Find(false, name, value); }
  bool FindByte(const char* name, uint8_t& value) const { return Find(false, name, value); }
  bool FindShort(const char* name, int16_t& value) const { return Find(false, name, value); }
  bool FindFlags(const char* name, uint32_t& value) const { return Find(false, name, value); }
  bool FindNumber(const char* name, CNumber& value) const { return Find(false, name, value); }
  bool FindString(const char* name, CString& value) const { return Find(false, name, value); }
  bool FindPicture(const char* name, CPicture& value) const { return Find(false, name, value); }
  bool FindPictureSet(const char* name, CPictureSet& value) const {
    return Find(false, name, value);
  }

  bool GetBoolean(const char* name, bool defaultValue) const;
  int32_t GetInteger(const char* name, int32_t defaultValue) const;
  double GetReal(const char* name, double defaultValue = 0.0) const;
  CObjID GetObjID(const char* name, CObjID defaultValue = CObjID()) const;
  CCommandID GetCommandID(const char* name, CCommandID defaultValue = CCommandID()) const;
  CMenuID GetMenuID(const char* name, CMenuID defaultValue = CMenuID()) const;
  uint8_t GetByte(const char* name, uint8_t defaultValue) const;
  int16_t GetShort(const char* name, int16_t defaultValue) const;
  uint32_t GetFlags(const char* name, uint32_t defaultValue) const;
  CNumber GetNumber(const char* name) const;
  CNumber GetNumber(const char* name, CNumber defaultValue) const;
  CString GetString(const char* name) const;
  CString GetString(const char* name, const CString& defaultValue) const;
  CPicture GetPicture(const char* name) const;
  CPicture GetPicture(const char* name, const CPicture& defaultValue) const;
  CPictureSet GetPictureSet(const char* name) const;
  CPictureSet GetPictureSet(const char* name, const CPictureSet& defaultValue) const;

  // The same of the build's top scope (named constants and the text's own
  // top-level variables).
  bool FindScopeBoolean(const char* name, bool& value) const { return Find(true, name, value); }
  bool FindScopeInteger(const char* name, int32_t& value) const { return Find(true, name, value); }
  bool FindScopeReal(const char* name, double& value) const { return Find(true, name, value); }
  bool FindScopeObjID(const char* name, CObjID& value) const { return Find(true, name, value); }
  bool FindScopeCommandID(const char* name, CCommandID& value) const {
    return Find(true, name, value);
  }
  bool FindScopeMenuID(const char* name, CMenuID& value) const { return Find(true, name, value); }
  bool FindScopeByte(const char* name, uint8_t& value) const { return Find(true, name, value); }
  bool FindScopeShort(const char* name, int16_t& value) const { return Find(true, name, value); }
  bool FindScopeFlags(const char* name, uint32_t& value) const { return Find(true, name, value); }
  bool FindScopeNumber(const char* name, CNumber& value) const { return Find(true, name, value); }
  bool FindScopeString(const char* name, CString& value) const { return Find(true, name, value); }
  bool FindScopePicture(const char* name, CPicture& value) const { return Find(true, name, value); }
  bool FindScopePictureSet(const char* name, CPictureSet& value) const {
    return Find(true, name, value);
  }

  bool GetScopeBoolean(const char* name, bool defaultValue) const;
  int32_t GetScopeInteger(const char* name, int32_t defaultValue) const;
  double GetScopeReal(const char* name, double defaultValue = 0.0) const;
  CObjID GetScopeObjID(const char* name, CObjID defaultValue = CObjID()) const;
  CCommandID GetScopeCommandID(const char* name, CCommandID defaultValue = CCommandID()) const;
  CMenuID GetScopeMenuID(const char* name, CMenuID defaultValue = CMenuID()) const;
  uint8_t GetScopeByte(const char* name, uint8_t defaultValue) const;
  int16_t GetScopeShort(const char* name, int16_t defaultValue) const;
  uint32_t GetScopeFlags(const char* name, uint32_t defaultValue) const;
  CNumber GetScopeNumber(const char* name) const;
  CNumber GetScopeNumber(const char* name, CNumber defaultValue) const;
  CString GetScopeString(const char* name) const;
  CString GetScopeString(const char* name, const CString& defaultValue) const;
  CPicture GetScopePicture(const char* name) const;
  CPicture GetScopePicture(const char* name, const CPicture& defaultValue) const;
  CPictureSet GetScopePictureSet(const char* name) const;
  CPictureSet GetScopePictureSet(const char* name, const CPictureSet& defaultValue) const;

  // Setters: every value is stored as an integer. The node forms write the
  // node scope (what its children inherit), the scope forms the top scope.
  void SetBoolean(const char* name, bool value) const { SetNodeAttribute(name, value ? 1 : 0); }
  void SetInteger(const char* name, int32_t value) const { SetNodeAttribute(name, value); }
  void SetByte(const char* name, uint8_t value) const { SetNodeAttribute(name, value); }
  void SetShort(const char* name, int16_t value) const { SetNodeAttribute(name, value); }
  // One-word values: flag words and identifiers' numbers.
  void SetWord(const char* name, uint32_t value) const {
    SetNodeAttribute(name, static_cast<int32_t>(value));
  }
  void SetScopeBoolean(const char* name, bool value) const { DefineConstant(name, value ? 1 : 0); }
  void SetScopeByte(const char* name, uint8_t value) const { DefineConstant(name, value); }
  void SetScopeShort(const char* name, int16_t value) const { DefineConstant(name, value); }
  void SetScopeWord(const char* name, uint32_t value) const {
    DefineConstant(name, static_cast<int32_t>(value));
  }

 private:
  template <typename T>
  bool Find(bool scope, const char* name, T& value) const;
};

// A builder registers itself under its class name while it lives; a later
// builder of one name takes the entry over. A destroyed builder is never
// found again: the one it took over from comes back.
class CViewBuilderBase {
 public:
  explicit CViewBuilderBase(const char* className);
  virtual ~CViewBuilderBase();
  CViewBuilderBase(const CViewBuilderBase&) = delete;
  CViewBuilderBase& operator=(const CViewBuilderBase&) = delete;

  const char* GetClassName() const { return fClassName; }

  // The class's own named constants, through the context (default: none).
  virtual void DefineConstants(const CQelBuildContext&) {}
  // Called before a window is created or filled (default: nothing).
  virtual void PrepareProperties(const CQelBuildContext&) {}

  // The builder registered under the name, or none.
  static CViewBuilderBase* Find(const char* className);

 private:
  const char* fClassName;
  CViewBuilderBase* fShadowed = nullptr;
};

[[nodiscard]] inline CViewBuilderBase* FindViewBuilder(const char* className) {
  return CViewBuilderBase::Find(className);
}

// Every registered builder, bucket by bucket of the registry, the most
// recently registered first within a bucket, until the function says stop.
void ForEachViewBuilder(bool (*function)(CViewBuilderBase& builder, void* data), void* data);

// DefineConstants of every registered builder, in registry order.
void DefineAllBuilderConstants(const CQelBuildContext& context);

}  // namespace Ormund
