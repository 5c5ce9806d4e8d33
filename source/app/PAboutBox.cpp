/*
 * Puts two windows over one picture. The box gives the picture's pixels to the system once its
 * handle exists, then makes the text window, places it and passes opening and activation on to it.
 * The text window paints its part of the picture afresh on each draw and writes the texts on top.
 * Both windows take a click by marking the box as done. The text window belongs to the box and
 * goes before it when the box closes.
 */
#include "source/app/PAboutBox.h"

#include "ormund/core/CStringTable.h"
#include "ormund/core/CWindowKindFlags.h"
#include "ormund/drawing/ports/CDrawArea.h"
#include "ormund/drawing/ports/CImagePort.h"
#include "ormund/drawing/theme/CDrawTools.h"
#include "ormund/pixmaps/kernels/DibConversions.h"
#include "ormund/pixmaps/raster/CMemoryPixmap.h"
#include "ormund/windows/window/CWindowState.h"
#include "platform/ui/layered.h"
#include "platform/ui/window_paint.h"

namespace Project {

using Ormund::CPoint;
using Ormund::CRect;
using Ormund::CString;

namespace {

constexpr const char* kCreditLine1 =
    "Tintwell is written by the Tintwell developers.";
constexpr const char* kCreditLine2 =
    "Colour science, raw rendering and the user interface are their own work.";
constexpr const char* kLegalKey =
    "$$$/Tintwell/About/Legal=Copyright ^C ^0 the Tintwell developers. All "
    "rights reserved.\r"
    "Tintwell makes and edits DNG camera profiles. It is provided as is, "
    "without warranty "
    "of any kind.";
constexpr const char* kYear = "2026";

// In picture coordinates this is left 37, top 122, right 37 + 530 = 567 and bottom 122 + 160 =
// 282.
const CRect kTextArea(PAboutBox::kTextLeft, PAboutBox::kTextTop,
                      PAboutBox::kTextLeft + PAboutBox::kTextWidth,
                      PAboutBox::kTextTop + PAboutBox::kTextHeight);

// The picture as premultiplied 32-bit pixels, as layered windows and
// copies take them.
std::unique_ptr<Ormund::CImage> ImageOf(const Ormund::CPicture& picture) {
  const CRect bounds = picture.GetBounds();
  auto image =
      std::make_unique<Ormund::CImage>(0, 32, bounds.Width(), bounds.Height());
  // Without a pixmap the image goes back as constructed, so the result is never null. Four planes
  // take the conversion that carries alpha, other counts the plain colour one.
  if (const Ormund::CMemoryPixmap* pixmap = picture.GetPixmap()) {
    if (pixmap->GetPlaneCount() == 4)
      Ormund::kernels::PlanesToDibRgba8(*pixmap, image->GetImagePixmap(),
                                        bounds, bounds);
    else
      Ormund::kernels::PlanesToDibRgb8(*pixmap, image->GetImagePixmap(), bounds,
                                       bounds);
  }
  return image;
}

}  // namespace

CString AboutVersionLine() {
  CString line("$$$/Tintwell/About/Version=Version ^0");
  // Localizing comes first: it works on the whole key, and ^0 is then filled in wherever the
  // resulting text has it.
  line.Localize();
  Ormund::ReplaceParameter(line, 0, CString(TW_VERSION_TEXT));
  return line;
}

CString AboutLegalText() {
  CString legal(kLegalKey);
  legal.Localize();
  Ormund::ReplaceParameter(legal, 0, CString(kYear));
  std::string text = legal.ToStdString();
  // Replacing single bytes cannot split a longer UTF-8 character, whose bytes are all 0x80 or
  // above.
  for (char& c : text)
    if (c == '\r') c = '\n';
  return CString::FromUTF8(text);
}

// ---- The box ----

PAboutBox::PAboutBox(Ormund::CExecutable* owner)
    : CWindow(owner, Ormund::kWin_LayeredToolPopup, Ormund::kWin_AutoDelete,
              Ormund::CWindowState(0, CPoint(kWidth, kHeight), CPoint(0, 0)),
              Ormund::CObjID(), false),
      fSplash("PICn", "dng_tw_splash.png") {}

PAboutBox::~PAboutBox() {
  try {
    Dispose();
  } catch (...) {
    // A destructor must not throw; the window is gone either way.
  }
}

void PAboutBox::AfterRealize() {
  CWindow::AfterRealize();
  const CRect bounds = fSplash.GetBounds();
  if (bounds.HasArea()) {
    std::unique_ptr<Ormund::CImage> image = ImageOf(fSplash);
    const platform::DcHandle screen = platform::GetDC({});
    const platform::Size size{bounds.Width(), bounds.Height()};
    const platform::Point origin{0, 0};
    platform::BlendFunction blend;
    // 255 leaves the transparency to the pixels' own alpha: 0 shows what lies behind, 255 covers
    // it.
    blend.constantAlpha = 255;
    blend.alphaFormat = platform::kBlendSourceAlpha;
    (void)platform::UpdateLayeredWindow(GetHandle(), screen, nullptr, &size,
                                        image->GetDC(), &origin, 0, &blend,
                                        platform::kUlwAlpha);
    (void)platform::ReleaseDC({}, screen);  // a screen DC always goes back
  }
  Center(2);
  fTextWindow = std::make_unique<PAboutTextWindow>(this);
  fTextWindow->Realize();
  // Read after centring, because the text window's place is counted from the box's corner: a box
  // at (100, 80) puts it at (137, 202).
  const CRect frame = GetFrameRect();
  fTextWindow->MoveFrameTo(
      CPoint(frame.left + kTextLeft, frame.top + kTextTop));
  SetModal(true);
}

void PAboutBox::OnOpen() {
  CWindow::OnOpen();
  if (fTextWindow) fTextWindow->Open();
}

void PAboutBox::OnClose() {
  // The text window names the box as its owner, so it goes while the box is still there. Later
  // calls find a null pointer and skip it.
  fTextWindow.reset();
  CWindow::OnClose();
}

void PAboutBox::Activate() {
  if (fTextWindow) fTextWindow->Activate();
}

void PAboutBox::DispatchMouseDown(const Ormund::CMouseButtonEvent& event) {
  SetDone(true);
  CWindow::DispatchMouseDown(event);
}

// ---- The text window ----

PAboutTextWindow::PAboutTextWindow(PAboutBox* box)
    : CWindow(box, Ormund::kWin_ToolPopup, 0,
              Ormund::CWindowState(
                  0, CPoint(PAboutBox::kTextWidth, PAboutBox::kTextHeight),
                  CPoint(-50, -33)),
              Ormund::CObjID(), false),
      fBox(box) {}

void PAboutTextWindow::Draw(const Ormund::CDrawArea& area) {
  Ormund::CSystemPort* port = area.GetPort() ? area.GetPort() : GetPort();
  if (!port) return;
  const CRect bounds = GetBounds();
  std::unique_ptr<Ormund::CImage> image = ImageOf(fBox->SplashPicture());
  image->ApplyPixmapOrigin();
  // Source and target are both 530 by 160 while the window has its created size, so the text area
  // is copied without scaling.
  port->CopyFromPort(*image, kTextArea, bounds);

  Ormund::CDrawTools* tools = Ormund::CDrawTools::Instance(true);
  Ormund::CFontSpec font = tools && tools->GetUISmallFont()
                               ? *tools->GetUISmallFont()
                               : Ormund::CFontSpec();
  font.SetSize(12);
  // Left-aligned, wrapped at words, '&' drawn as it is.
  const uint32_t flags = Ormund::kTextWordBreak;
  port->DrawTextBox(AboutVersionLine(), CRect(0, 0, 500, 16), font, 0, flags);
  font.SetTextColor(Ormund::CColor::ConstructFromRGB(187, 187, 187));
  // The two credits start 15 pixels apart, at 47 and 62, so the first must fit on one line of 530
  // pixels or it runs into the second.
  port->DrawTextBox(CString(kCreditLine1), CRect(0, 47, 530, 100), font, 0,
                    flags);
  port->DrawTextBox(CString(kCreditLine2), CRect(0, 62, 530, 100), font, 0,
                    flags);
  font.SetSize(10);
  port->DrawTextBox(AboutLegalText(), CRect(0, 127, 530, 198), font, 0, flags);
}

void PAboutTextWindow::DispatchMouseDown(const Ormund::CMouseButtonEvent&) {
  // The click closes the box and goes no further.
  fBox->SetDone(true);
}

}  // namespace Project
