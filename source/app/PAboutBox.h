// The about box: a borderless layered window that shows the splash picture
// with its own transparency and shadow, and over the picture's text area a
// plain popup that draws the version, the credits and the legal notice on
// a copy of the picture (a layered window shows its bitmap, not what it
// draws). A click anywhere on it closes it; while open it disables its
// owner and has no task-bar entry.
#pragma once

#include <cstdint>
#include <memory>

#include "ormund/core/CGeometry.h"
#include "ormund/pixmaps/pictures/CPicture.h"
#include "ormund/windows/window/CWindow.h"

namespace Project {

class PAboutTextWindow;

class PAboutBox : public Ormund::CWindow {
 public:
  static constexpr int32_t kWidth = 624;
  static constexpr int32_t kHeight = 314;
  // Where the text window lies on the picture, and its size.
  static constexpr int32_t kTextLeft = 37;
  static constexpr int32_t kTextTop = 122;
  static constexpr int32_t kTextWidth = 530;
  static constexpr int32_t kTextHeight = 160;

  explicit PAboutBox(Ormund::CExecutable* owner);
  ~PAboutBox() override;

  const Ormund::CPicture& SplashPicture() const { return fSplash; }
  PAboutTextWindow* TextWindow() const { return fTextWindow.get(); }

  // The box itself never becomes active: its text window does.
  void Activate() override;
  void DispatchMouseDown(const Ormund::CMouseButtonEvent& event) override;
  void AfterRealize() override;
  void OnOpen() override;
  void OnClose() override;

 private:
  Ormund::CPicture fSplash;
  std::unique_ptr<PAboutTextWindow> fTextWindow;
};

class PAboutTextWindow : public Ormund::CWindow {
 public:
  explicit PAboutTextWindow(PAboutBox* box);

  void Draw(const Ormund::CDrawArea& area) override;
  void DispatchMouseDown(const Ormund::CMouseButtonEvent& event) override;

 private:
  PAboutBox* fBox;
};

// The texts the text window draws.
Ormund::CString AboutVersionLine();
Ormund::CString AboutLegalText();

}  // namespace Project
