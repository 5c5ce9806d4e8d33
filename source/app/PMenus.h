// The application's menu bar and its five menus, File, Edit, View, Options
// and Help. Each only builds its items; which items are enabled, checked or
// renamed is the application's menu status (PApplication::DoMenu), and a
// chosen item sends its command up the target chain.
#pragma once

#include "ormund/windows/menus/CMenu.h"
#include "ormund/windows/menus/CMenuBar.h"

namespace Project {

class PMenuBar : public Ormund::CMenuBar {
 public:
  PMenuBar();
};

class PFileMenu : public Ormund::CMenu {
 public:
  explicit PFileMenu(Ormund::CMenuBar* bar);
};

class PEditMenu : public Ormund::CMenu {
 public:
  explicit PEditMenu(Ormund::CMenuBar* bar);
};

class PViewMenu : public Ormund::CMenu {
 public:
  explicit PViewMenu(Ormund::CMenuBar* bar);
};

class POptionsMenu : public Ormund::CMenu {
 public:
  explicit POptionsMenu(Ormund::CMenuBar* bar);
};

class PHelpMenu : public Ormund::CMenu {
 public:
  explicit PHelpMenu(Ormund::CMenuBar* bar);
};

}  // namespace Project
