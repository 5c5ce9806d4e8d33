// Which face a button gets: a process-wide registry maps class names to
// face factories, filled before the program starts by the registrars of
// the framework's five faces (and of any face a later part adds), and a
// button built from a layout asks for the face its "button_style_class"
// names, or else for the one its numeric "button_style" stands for. Names
// are 8-bit texts compared byte by byte, so case matters. An unknown name,
// or no registry, gives the plain face without complaint. UI thread only.
#pragma once

#include <memory>
#include <string>

#include "ormund/core/CGeometry.h"
#include "ormund/drawing/buttons/CButtonGraphic.h"

namespace Ormund {

class CLayoutAttributeSource;

// Makes a new face in state 0, value 0 with an empty rectangle, or null.
using ButtonGraphicFactory = std::unique_ptr<CButtonGraphic> (*)();

// Adds the name when it is not there yet; a second registration of a name
// is ignored and the first factory stays.
void RegisterButtonGraphicClass(const std::string& className, ButtonGraphicFactory factory);
// Removes the name; never makes the registry.
void UnregisterButtonGraphicClass(const std::string& className);

// The registered class's face; a plain face for an unknown name.
std::unique_ptr<CButtonGraphic> MakeButtonGraphicByClass(const std::string& className);
// 1 bevel, 9 disclosure, 10 tool, 11 empty, any other style plain.
std::unique_ptr<CButtonGraphic> MakeButtonGraphicForStyle(int32_t style);
// By "button_style_class" when the layout has it, else by "button_style"
// (default 0).
std::unique_ptr<CButtonGraphic> MakeButtonGraphicForPane(const CLayoutAttributeSource& attributes);

// The outsets of the face that would be made; zero when none is made.
CRect GetButtonOutsetsForPane(const CLayoutAttributeSource& attributes);
CRect GetButtonOutsetsForStyle(int32_t style);

// Registers a class name while it lives. Static registrars are how faces
// join the registry before the program starts; their destruction at exit
// does nothing once the registry is gone.
class CButtonGraphicRegistrar {
 public:
  CButtonGraphicRegistrar(const char* className, ButtonGraphicFactory factory);
  ~CButtonGraphicRegistrar();
  CButtonGraphicRegistrar(const CButtonGraphicRegistrar&) = delete;
  CButtonGraphicRegistrar& operator=(const CButtonGraphicRegistrar&) = delete;

 private:
  std::string fClassName;
};

// Whether the registry exists (it is made by the first registration and
// goes with the process's other services).
bool ButtonGraphicRegistryExists();
// Makes the registry anew, empty, when it exists: for tests that need a
// known registry. The framework's own registrations are gone until
// RegisterFrameworkButtonGraphics runs.
void RecreateButtonGraphicRegistry();
// The framework's five faces, in their order of registration.
void RegisterFrameworkButtonGraphics();

}  // namespace Ormund
