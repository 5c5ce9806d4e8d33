#include "source/app/PZoomMenu.h"

#include "ormund/windows/identifiers/FrameworkIDs.h"
#include "ormund/windows/menus/CTextItem.h"
#include "ormund/windows/messages/CKeyboardMessage.h"
#include "platform/ui/input.h"
#include "source/app/TWCommands.h"

namespace Project {

namespace {

// Menu order; null text is a separator. Indexes count the commands.
constexpr const char* kEntries[] = {
    "$$$/Project/ZoomMenu/6=6%",
    "$$$/Project/ZoomMenu/12=12%",
    "$$$/Project/ZoomMenu/25=25%",
    "$$$/Project/ZoomMenu/33=33%",
    "$$$/Project/ZoomMenu/50=50%",
    "$$$/Project/ZoomMenu/66=66%",
    nullptr,
    "$$$/Project/ZoomMenu/100=100%",
    nullptr,
    "$$$/Project/ZoomMenu/200=200%",
    "$$$/Project/ZoomMenu/300=300%",
    "$$$/Project/ZoomMenu/400=400%",
    "$$$/Project/ZoomMenu/600=600%",
    "$$$/Project/ZoomMenu/800=800%",
    "$$$/Project/ZoomMenu/1000=1000%",
    "$$$/Project/ZoomMenu/1200=1200%",
    "$$$/Project/ZoomMenu/1600=1600%",
    nullptr,
    "$$$/Project/ZoomMenu/Actual=Actual Pixels",
    "$$$/Project/ZoomMenu/FitView=Fit in View",
    "$$$/Project/ZoomMenu/FitScreen=Fit on Screen",
};

// The rounded texts stand for these exact factors.
constexpr double kFactors[] = {0.0625, 0.125, 0.25, 1.0 / 3.0, 0.5, 2.0 / 3.0,
                               1.0,    2.0,   3.0,  4.0,       6.0, 8.0,
                               10.0,   12.0,  16.0, 1.0};

}  // namespace

PZoomMenu::PZoomMenu() : CMenu(Commands().zoomMenu, 16) {
  try {
    uint32_t index = 0;
    for (const char* text : kEntries) {
      if (!text) {
        new Ormund::CSeparatorItem(this);
        continue;
      }
      const Ormund::CCommandID command = Ormund::CCommandID::FromNumber(
          Commands().firstZoomCommand.GetNumber() + index++);
      new Ormund::CCommandItem(this, Ormund::CString(text),
                               Ormund::CKeyCommand(), command, 0);
    }
  } catch (...) {
    DeleteAllChildren();
    throw;
  }
}

PZoomMenu::~PZoomMenu() { DeleteAllChildren(); }

std::optional<uint32_t> ZoomMenuIndex(Ormund::CObjID kind) {
  if (!IsZoomMenuCommand(kind)) return std::nullopt;
  return kind.GetNumber() - Commands().firstZoomCommand.GetNumber();
}

double ZoomMenuFactor(uint32_t index) {
  return index < std::size(kFactors) ? kFactors[index] : 1.0;
}

int ZoomKeyStep(const Ormund::CKeyboardMessage& message) {
  const uint32_t mods = message.GetModifiers().GetFlags();
  if (message.GetKind() != Ormund::FrameworkIDs().fKeyDown ||
      message.IsAutoRepeat() || !(mods & Ormund::kModControl) ||
      (mods & Ormund::kModOption))
    return 0;
  const uint32_t key = message.GetKeyStroke().GetVirtualKey();
  if (mods & Ormund::kModShift) {
    // Shift that only picks the character the key types: Ctrl with "+" as
    // typed on a layout that shifts it (Shift+= on the US layout) is the
    // Ctrl++ the menu shows.
    const bool typesPlus =
        key <= 0xFF && platform::CharFromKey(static_cast<uint8_t>(key), true,
                                             false, false) == u'+';
    return typesPlus ? 1 : 0;
  }
  const uint32_t ch = message.GetKeyStroke().GetCharacter();
  // Main keyboard's plus ("="), keypad plus, or the typed character.
  if (key == 187 || key == 107 || ch == '+' || ch == '=' || ch == ';') return 1;
  if (key == 189 || key == 109 || ch == '-') return -1;
  return 0;
}

}  // namespace Project
