/*
 * Creates button faces from a class name, a style number or a pane's layout attributes. Names
 * resolve through a shared registry of factories, which static registrars fill during static
 * initialisation and take their names out of when destroyed; styles bypass it and build the
 * framework's faces directly. The outset queries build a face just to ask for its outsets and then
 * drop it. Registration asks for the registry to be created, while lookups and removals work with
 * one that already exists.
 */
#include "ormund/drawing/buttons/ButtonGraphicRegistry.h"

#include <map>

#include "ormund/core/CService.h"
#include "ormund/core/CString.h"
#include "ormund/drawing/buttons/ButtonFaces.h"
#include "ormund/drawing/layout/LayoutAttributes.h"

namespace Ormund {

namespace {

// std::string orders by unsigned bytes: names compare byte by byte.
using Registry = std::map<std::string, ButtonGraphicFactory>;

// The first registrar's constructor completes this static before it completes itself, so at exit
// the service is destroyed after the registrars, whose destructors still call here.
CServiceT<Registry>& RegistryService() {
  // Made on first use, so that registrars in other files may run first.
  static CServiceT<Registry> service;
  return service;
}

template <class Face>
std::unique_ptr<CButtonGraphic> MakeFace() {
  return std::make_unique<Face>(kControlStateNormal, kButtonValueOff);
}

struct FrameworkFace {
  const char* className;
  ButtonGraphicFactory factory;
};

// Constant-initialised, so the rows are ready when the registrars below run. Those pick rows by
// position: a new row needs a registrar of its own, while RegisterFrameworkButtonGraphics takes it
// up through its loop.
constexpr FrameworkFace kFrameworkFaces[] = {
    {"CButtonGraphic", &MakeFace<CButtonGraphic>},
    {"CToolButtonGraphic", &MakeFace<CToolButtonGraphic>},
    {"CDisclosureButtonGraphic", &MakeFace<CDisclosureButtonGraphic>},
    {"CBevelButtonGraphic", &MakeFace<CBevelButtonGraphic>},
    {"CEmptyButtonGraphic", &MakeFace<CEmptyButtonGraphic>},
};

// The framework's registrars, in the order the faces join the registry.
// They live here, beside the lookups, so that every program that asks for
// a face also links them.
const CButtonGraphicRegistrar gPlainRegistrar(kFrameworkFaces[0].className,
                                              kFrameworkFaces[0].factory);
const CButtonGraphicRegistrar gToolRegistrar(kFrameworkFaces[1].className,
                                             kFrameworkFaces[1].factory);
const CButtonGraphicRegistrar gDisclosureRegistrar(kFrameworkFaces[2].className,
                                                   kFrameworkFaces[2].factory);
const CButtonGraphicRegistrar gBevelRegistrar(kFrameworkFaces[3].className,
                                              kFrameworkFaces[3].factory);
const CButtonGraphicRegistrar gEmptyRegistrar(kFrameworkFaces[4].className,
                                              kFrameworkFaces[4].factory);

CRect OutsetsOf(const std::unique_ptr<CButtonGraphic>& face) {
  // The face can be null when its name was registered with a null factory.
  return face ? face->GetOutsets() : CRect(0, 0, 0, 0);
}

}  // namespace

void RegisterButtonGraphicClass(const std::string& className, ButtonGraphicFactory factory) {
  Registry* registry = RegistryService().GetInstance(true);
  if (registry) registry->emplace(className, factory);  // keeps a name already there
}

void UnregisterButtonGraphicClass(const std::string& className) {
  // Asks without creating, so that a removal does not bring a registry into being just to erase
  // from it.
  if (Registry* registry = RegistryService().GetInstance(false)) registry->erase(className);
}

std::unique_ptr<CButtonGraphic> MakeButtonGraphicByClass(const std::string& className) {
  if (const Registry* registry = RegistryService().GetInstance(false)) {
    const auto found = registry->find(className);
    // A known name with a null factory gives null; an unknown name falls through to the plain
    // face.
    if (found != registry->end()) return found->second ? found->second() : nullptr;
  }
  return MakeFace<CButtonGraphic>();
}

std::unique_ptr<CButtonGraphic> MakeButtonGraphicForStyle(int32_t style) {
  switch (style) {
    case kButtonStyle_Bevel:
      return MakeFace<CBevelButtonGraphic>();
    case kButtonStyle_Disclosure:
      return MakeFace<CDisclosureButtonGraphic>();
    case kButtonStyle_Tool:
      return MakeFace<CToolButtonGraphic>();
    case kButtonStyle_None:
      return MakeFace<CEmptyButtonGraphic>();
    default:
      return MakeFace<CButtonGraphic>();
  }
}

std::unique_ptr<CButtonGraphic> MakeButtonGraphicForPane(const CLayoutAttributeSource& attributes) {
  CString className;
  // Once a class name is read it takes precedence over the style. If that name is not registered
  // the pane gets the plain face, and the style attribute is not consulted.
  if (attributes.ReadString(kButtonStyleClassAttribute, className))
    return MakeButtonGraphicByClass(className.ToStdString());
  return MakeButtonGraphicForStyle(ReadButtonStyleAttribute(attributes, kButtonStyle_Default));
}

CRect GetButtonOutsetsForPane(const CLayoutAttributeSource& attributes) {
  return OutsetsOf(MakeButtonGraphicForPane(attributes));
}

CRect GetButtonOutsetsForStyle(int32_t style) {
  return OutsetsOf(MakeButtonGraphicForStyle(style));
}

CButtonGraphicRegistrar::CButtonGraphicRegistrar(const char* className,
                                                 ButtonGraphicFactory factory)
    : fClassName(className) {
  RegisterButtonGraphicClass(fClassName, factory);
}

// Erases by name alone, so a name should belong to one registrar.
CButtonGraphicRegistrar::~CButtonGraphicRegistrar() { UnregisterButtonGraphicClass(fClassName); }

bool ButtonGraphicRegistryExists() { return RegistryService().GetInstance(false) != nullptr; }

void RecreateButtonGraphicRegistry() { RegistryService().Recreate(); }

// Can be called repeatedly: names already present keep their factory, and missing ones are added.
void RegisterFrameworkButtonGraphics() {
  for (const FrameworkFace& face : kFrameworkFaces)
    RegisterButtonGraphicClass(face.className, face.factory);
}

}  // namespace Ormund
