// Every text of the editor window and the image window fits the box it is
// drawn in, in the interface face at its size: the labels, the buttons, each
// item of every popup in the closed box and in its dropped list, and the
// zoom field's scales. A face wider than the layouts were made for cuts
// them ("6500 I" for "6500 K").
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "image_fixture.h"
#include "ormund/drawing/theme/CDrawTools.h"
#include "ormund/lists/zoom/CZoomPanel.h"
#include "ormund/panes/native/CRadioPopup.h"
#include "ormund/panes/native/CSystemButton.h"
#include "ormund/panes/text/CStaticText.h"
#include "platform/ui/gdi.h"
#include "platform/ui/system_metrics.h"
#include "platform/ui/text.h"
#include "platform/ui/widgets/combo_box.h"
#include "platform/ui/widgets/widgets.h"
#include "platform/ui/window_messages.h"
#include "platform/ui/window_paint.h"
#include "platform/ui/windows.h"
#include "source/app/PImageWindow.h"
#include "tests/source/recipe_test_util.h"

namespace text_fit_test {

using Ormund::CRadioPopup;
using Ormund::CStaticText;
using Ormund::CSystemButton;
using Ormund::CView;

// A camera model a little longer than the sample chart's; its profile's name in
// the menu is "Embedded (Fixture EOS Kiss X4)".
constexpr const char* kModel = "Fixture EOS Kiss X4";

std::string Utf8(const Ormund::CString& text) { return text.ToStdString(); }

void ForEachView(CView* view, const std::function<void(CView*)>& visit) {
  if (!view) return;
  visit(view);
  for (int32_t i = 0; i < view->CountChildren(); ++i)
    ForEachView(view->ChildAt(i), visit);
}

// The width a native control's own font gives a line of text.
int32_t NativeWidth(platform::WindowHandle control,
                    const std::u16string& text) {
  const platform::DcHandle dc = platform::GetDC(control);
  const auto font = platform::HandleFromParam<platform::HandleKind::kFont>(
      uintptr_t(platform::SendMessageW(control, platform::kWmGetFont, 0, 0)));
  const auto old = platform::SelectObject(dc, font);
  platform::Rect r{0, 0, 0, 0};
  (void)platform::DrawText(dc, text, &r,
                           platform::kDtCalcRect | platform::kDtSingleLine);
  (void)platform::SelectObject(dc, old);
  (void)platform::ReleaseDC(control, dc);
  return int32_t(r.Width());
}

class TextFitTest : public image_fixture::ImageAppTest {
 protected:
  struct Misfit {
    std::string what;
    int32_t needs;
    int32_t has;
  };
  void Check(const std::string& what, int32_t needs, int32_t has) {
    ++measured;
    if (needs > has) misfits.push_back({what, needs, has});
  }

  // A label: one line within its frame less a pixel each side, or wrapped
  // lines within its height.
  void CheckLabel(CStaticText& label) {
    if (label.GetText().IsEmpty()) return;
    const Ormund::CRect frame = label.GetFrame();
    const Ormund::CPoint wants = label.GetPreferredSize();
    if (label.IsWrapped())
      Check("label \"" + Utf8(label.GetText()) + "\" (height)", wants.y,
            frame.Height());
    else
      Check("label \"" + Utf8(label.GetText()) + "\"", wants.x, frame.Width());
  }

  // A button's label beside its check glyph, or inside a push button's
  // face and focus frame.
  void CheckButton(CSystemButton& button) {
    const platform::WindowHandle native = button.GetNativeWindow();
    const std::u16string text = platform::GetWindowTextW(native);
    if (text.empty()) return;
    platform::Rect client;
    ASSERT_TRUE(platform::GetClientRect(native, &client));
    const bool push = dynamic_cast<Ormund::CPushButton*>(&button) != nullptr;
    Check("button \"" + Utf8(button.GetNativeText()) + "\"",
          NativeWidth(native, text), int32_t(client.Width()) - (push ? 8 : 17));
  }

  // Every item as the closed box shows it and as its dropped list does:
  // the text starts 2 pixels into the item's place after its indent.
  void CheckPopup(CRadioPopup& popup) {
    platform::ComboBoxInfo info;
    const platform::WindowHandle native = popup.GetNativeWindow();
    ASSERT_TRUE(platform::GetComboBoxInfo(native, &info));
    // A disabled box drops its list only for the measuring.
    const bool enabled = platform::IsWindowEnabled(native);
    (void)platform::EnableWindow(native, true);
    (void)platform::SendMessageW(native, platform::kCbShowDropDown, 1, 0);
    harness.Pump();
    platform::Rect rows;
    ASSERT_TRUE(platform::GetClientRect(info.list, &rows));
    const platform::WindowHandle bar =
        platform::GetWindow(info.list, platform::kGwChild);
    const int32_t rowWidth =
        int32_t(rows.Width()) -
        (bar && platform::IsWindowVisible(bar)
             ? platform::GetSystemMetrics(platform::kSmCxVScroll)
             : 0);
    (void)platform::SendMessageW(native, platform::kCbShowDropDown, 0, 0);
    (void)platform::EnableWindow(native, enabled);
    harness.Pump();
    Ormund::CSystemPort* port = popup.GetPort();
    ASSERT_NE(port, nullptr);
    for (uint32_t n = 1; n <= popup.CountItems(); ++n) {
      if (popup.IsItemSeparator(n)) continue;
      const Ormund::CString text = popup.GetItemText(n);
      const int32_t width =
          port->MeasureText(text, popup.GetControlFont(), 0) + 2;
      const int32_t indent = popup.ItemByNumber(n)->GetIndent();
      const std::string name = "popup item \"" + Utf8(text) + "\"";
      Check(name + " in the box", width, int32_t(info.item.Width()));
      Check(name + " in the list", width, rowWidth - indent);
    }
  }

  void CheckWindow(CView* window) {
    ForEachView(window, [this](CView* view) {
      if (auto* label = dynamic_cast<CStaticText*>(view))
        CheckLabel(*label);
      else if (auto* button = dynamic_cast<CSystemButton*>(view))
        CheckButton(*button);
      else if (auto* popup = dynamic_cast<CRadioPopup*>(view))
        CheckPopup(*popup);
    });
  }

  int32_t measured = 0;
  std::vector<Misfit> misfits;
};

TEST_F(TextFitTest, EveryTextOfBothWindowsFitsItsBox) {
  ASSERT_TRUE(folder.ok());
  fk_host host;
  auto negative = twtest::BayerNegative(host, 64, 96, "Fixture");
  const std::string path = folder / "fit.dng";
  {
    dng_file_stream stream(path.c_str(), true);
    dng_image_writer writer;
    writer.WriteDng(host, stream, *negative, nullptr, 1, nullptr);
    stream.FlushWriteBuffer();
  }
  Project::PImageDocument* document = Open(path);
  ASSERT_NE(document, nullptr);
  Project::PImageWindow* image = document->GetImageWindow();
  ASSERT_NE(image, nullptr);

  // The editor with the camera's profile chosen: its name in the box.
  const auto entry = twtest::MakeEntry(twtest::MakeProfile("Embedded"), kModel);
  ASSERT_TRUE(Recipe().AddBaseProfileToList(entry));
  Recipe().SetBaseProfile(entry, false);
  App().EditorWindow()->RebuildBaseProfileMenu();
  harness.Pump();
  CheckWindow(App().EditorWindow());
  CheckWindow(image);
  // The zoom field at each of the zoom menu's scales.
  Ormund::CZoomPanel* panel = image->GetZoomPanel();
  ASSERT_NE(panel, nullptr);
  const Ormund::CRect field = panel->GetFieldRect();
  Ormund::CFontSpec small;
  if (Ormund::CDrawTools* tools = Ormund::CDrawTools::Instance(true))
    if (const Ormund::CFontSpec* font = tools->GetUISmallFont()) small = *font;
  for (double scale : {0.0625, 1.0 / 3.0, 2.0 / 3.0, 1.0, 16.0}) {
    panel->SetScale(scale);
    Check("zoom " + Utf8(panel->GetScaleText()),
          panel->GetPort()->MeasureText(panel->GetScaleText(), small, 0),
          field.Width() - Ormund::kZoomField_ArrowWidth - 4);
  }

  EXPECT_GT(measured, 40);
  for (const Misfit& m : misfits)
    ADD_FAILURE() << m.what << " needs " << m.needs << " pixels, has " << m.has;
}

}  // namespace text_fit_test
