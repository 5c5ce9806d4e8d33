// A build context backed by maps of attribute texts, for building views
// without a layout text (the window layer's tests). Apart from
// CViewBuilderBase.h so that the builders' many includers do not
// instantiate the maps.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "ormund/core/CGeometry.h"
#include "ormund/windows/builders/CQelLayoutRecord.h"
#include "ormund/windows/builders/CViewBuilderBase.h"

namespace Ormund {

// Attributes held as texts: integers in decimal or 0x hex, booleans as
// "true"/"false"; anything else is a string.
class CMapBuildContext : public CQelBuildContext {
 public:
  void Set(const std::string& name, const std::string& value);
  void SetComputedSize(int32_t width, int32_t height) {
    fRecord.width = width;
    fRecord.height = height;
  }
  void SetClientData(uintptr_t data) { fClientData = data; }
  void SetViewFrame(const CRect& frame) { fFrame = frame; }

  bool LookupAttribute(const char* name, CQelAttribute& value) const override;
  bool LookupScopeAttribute(const char* name, CQelAttribute& value) const override;
  void SetNodeAttribute(const char* name, int32_t value) const override;
  void DefineConstant(const char* name, int32_t value) const override;
  CQelLayoutRecord& GetLayoutRecord() override { return fRecord; }
  const CQelLayoutRecord& GetLayoutRecord() const override { return fRecord; }
  void StoreMeasuredSize() override {}
  uintptr_t GetClientData() const override { return fClientData; }
  void BeginView(const char*) override {}
  CView* EndView(const char*, CView*) override { return nullptr; }
  CRect ReadViewFrame(const CView*) const override { return fFrame; }

 private:
  struct Value {
    int32_t integer;
    std::string text;
    bool hasText;
  };
  static bool Lookup(const std::map<std::string, Value>& map, const char* name,
                     CQelAttribute& value);
  mutable std::map<std::string, Value> fValues;
  mutable std::map<std::string, Value> fScope;
  CQelLayoutRecord fRecord;
  uintptr_t fClientData = 0;
  CRect fFrame;
};

}  // namespace Ormund
