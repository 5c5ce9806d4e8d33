// Keyboard messages: one key or character message of the window system as
// the framework sees it, with the questions handlers and menus ask to find
// out which key, character or key command it is.
#pragma once

#include <cstdint>

#include "ormund/windows/keys/CKeyStroke.h"
#include "ormund/windows/messages/CMessage.h"

namespace platform {
struct Msg;
}

namespace Ormund {

inline constexpr uint32_t kKeyAutoRepeat = 0x1;

class CKeyboardMessage : public CMessage {
 public:
  CKeyboardMessage() = default;
  // Modifier keys are read at once with the message-time key state.
  CKeyboardMessage(const platform::Msg& record, bool repeat);
  CKeyboardMessage(uint32_t message, uintptr_t wParam, intptr_t lParam, bool repeat);
  CKeyboardMessage(const CKeyboardMessage&) = default;
  CKeyboardMessage& operator=(const CKeyboardMessage&) = default;
  [[nodiscard]] CMessage* Clone() const override { return new CKeyboardMessage(*this); }

  // The kind a key or character message gives; none for other messages.
  static CObjID KindOfWindowsMessage(uint32_t message);

  const CKeyStroke& GetKeyStroke() const { return fStroke; }
  uint32_t GetRepeatCount() const { return fRepeatCount; }
  bool IsAutoRepeat() const { return fFlags & kKeyAutoRepeat; }

  bool IsCharacter(uint32_t c) const;
  bool IsKeyDown(uint32_t code) const;
  bool MatchesKeyCommand(uint32_t code, CModifierKeys modifiers, bool allowRepeat) const;
  bool MatchesKeyCommandObject(const CKeyCommand& command, bool allowRepeat) const;
  bool MatchesCharacter(uint32_t c, CModifierKeys modifiers, bool allowRepeat) const;
  bool MatchesCharacterCommand(uint32_t c, CModifierKeys modifiers, bool allowRepeat) const;
  bool MatchesCharacterCommandOrKey(uint32_t c, CModifierKeys modifiers, bool allowRepeat,
                                    bool alsoKeyDown) const;
  bool IsPlainCharacter(uint32_t c) const;
  bool IsMnemonicCharacter(uint32_t c) const;
  bool IsEnterKey() const;
  bool IsEscapeMessage() const;
  bool IsPlainKeyMessage() const;
  bool IsSysKeyMessage() const;

 private:
  void Build(uint32_t message, uintptr_t wParam, intptr_t lParam, bool repeat);
  bool IsKind(std::initializer_list<CObjID> kinds) const;

  CKeyStroke fStroke;
  uint32_t fRepeatCount = 0;
  uint32_t fFlags = 0;
};

}  // namespace Ormund
