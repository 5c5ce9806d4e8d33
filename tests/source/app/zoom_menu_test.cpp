// The zoom menu's entries and the image pane's output stage.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fk/pipe/fk_pipe.h"
#include "fk/pipe/fk_pipe_buffer.h"
#include "ormund/core/CResourceFile.h"
#include "ormund/windows/menus/CTextItem.h"
#include "ormund/windows/messages/CMessage.h"
#include "ormund/windows/testing/AppHarness.h"
#include "resources/ProgramResources.h"
#include "source/app/BufferWriter.h"
#include "source/app/PApplication.h"
#include "source/app/PZoomMenu.h"
#include "source/app/TWCommands.h"

namespace zoom_menu_test {

using Project::PApplication;

// GoogleTest constructs a new fixture, and with it a new harness, for each test, so nothing set on
// a menu carries over through the fixture. TearDown finishes the harness while the fixture is
// still whole, before its members are destroyed.
class ZoomMenuTest : public ::testing::Test {
 protected:
  // Runs once, before the first fixture and its harness are constructed, so the resource module is
  // in place before an application is asked for.
  static void SetUpTestSuite() {
    Ormund::SetResourceModule(&ProgramResources());
  }
  void TearDown() override { harness.Finish(); }
  // Dereferences Current() unchecked, so call it only while an application is current.
  PApplication& App() { return *PApplication::Current(); }

  Ormund::testing::AppHarness harness{[] { return PApplication::Instance(); }};
};

TEST_F(ZoomMenuTest, EighteenEntriesInFourGroupsAllOffWithoutAnImage) {
  Project::PZoomMenu* menu = App().ZoomMenu();
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(App().ZoomMenu(), menu);  // one for the program
  EXPECT_EQ(menu->GetID().GetNumber(),
            Project::Commands().zoomMenu.GetNumber());

  std::vector<std::string> texts;
  // Counts commands only, while i counts separators too. They part at the first separator: "100%"
  // is item 7 but command 6.
  uint32_t commandIndex = 0;
  for (uint32_t i = 0; i < menu->CountItems(); ++i) {
    Ormund::CMenuItem* item = menu->ItemAt(i);
    if (dynamic_cast<Ormund::CSeparatorItem*>(item)) {
      texts.push_back("-");
      continue;
    }
    auto* command = dynamic_cast<Ormund::CCommandItem*>(item);
    ASSERT_NE(command, nullptr) << i;
    texts.push_back(command->GetText().ToStdString());
    // Command ids must run without a gap in menu order: "200%" is the eighth command, so its id is
    // the first one plus 7.
    EXPECT_EQ(command->GetID().GetNumber(),
              Project::Commands().firstZoomCommand.GetNumber() + commandIndex)
        << i;
    EXPECT_EQ(Project::ZoomMenuIndex(command->GetID()), commandIndex);
    ++commandIndex;

    // Nothing to zoom: every entry is disabled.
    command->SetEnabled(true, menu, i);
    // The entry was enabled by hand just above, so the disabled state checked below has to come
    // from handling this message.
    Ormund::CMenuMessage message(command->GetID(), command, false);
    // True means the message was handled; it does not mean that the entry is available.
    EXPECT_TRUE(App().DoMenu(&message));
    EXPECT_FALSE(command->IsEnabled()) << texts.back();
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"6%",
                                             "12%",
                                             "25%",
                                             "33%",
                                             "50%",
                                             "66%",
                                             "-",
                                             "100%",
                                             "-",
                                             "200%",
                                             "300%",
                                             "400%",
                                             "600%",
                                             "800%",
                                             "1000%",
                                             "1200%",
                                             "1600%",
                                             "-",
                                             "Actual Pixels",
                                             "Fit in View",
                                             "Fit on Screen"}));
  // The 18 commands and 3 separators make up the 21 texts above.
  EXPECT_EQ(commandIndex, 18u);
  // A zoom command that is not one of the menu's entries must give no index.
  EXPECT_FALSE(Project::ZoomMenuIndex(
      Ormund::CCommandMessage::KindOf(Project::Commands().zoomIn)));
}

// Each tile lands where the buffer view's steps say: here the rows run
// upwards, as for an image stored upside down.
TEST(BufferWriterTest, TilesLandThroughTheBufferViewsSteps) {
  // The buffer holds 4 * 3 * 3 = 36 samples. The row step is -12 and the start is index 24, so
  // rows 0, 1 and 2 begin at 24, 12 and 0.
  constexpr int32_t kW = 4, kH = 3;
  std::vector<uint16_t> out(kW * kH * 3, 0);
  const dng_rect_int32 area(0, 0, kH, kW);
  // Start at the last row and step back one row per row.
  Project::BufferWriter writer(&out[(kH - 1) * kW * 3], area, -kW * 3, 3);
  EXPECT_TRUE(writer.fSupports16);
  EXPECT_FALSE(writer.fAcceptsSigned16);

  // Two tiles: the top two rows, then the last one.
  fk_pipe pipe;
  // Bottom and right are exclusive, so the tiles cover rows 0 to 1 and row 2, with no overlap.
  for (const dng_rect_int32& tile :
       {dng_rect_int32(0, 0, 2, kW), dng_rect_int32(2, 0, 3, kW)}) {
    // The buffer works in this memory, so the vector is declared first and outlives it.
    std::vector<uint8_t> memory(fk_pipe_buffer_16::SpaceNeeded(tile.Size(), 3));
    fk_pipe_buffer_16 buffer;
    buffer.Initialize(tile, 3, memory.data(), uint32_t(memory.size()), false);
    // Each sample encodes its own position: row 2, column 3, plane 1 holds 231.
    for (int32_t r = tile.t; r < tile.b; ++r)
      for (int32_t c = tile.l; c < tile.r; ++c)
        for (uint32_t p = 0; p < 3; ++p)
          *buffer.Unsigned(r, c, p) = uint16_t(r * 100 + c * 10 + p);
    // The writer has to place a tile by its position in the area. If it ignored the tile's top,
    // the second tile would overwrite row 0.
    writer.Process16(pipe, 0, buffer, tile);
  }
  // Reads the rows back in reverse: the 231 of row 2, column 3, plane 1 is expected at index (0 *
  // 4 + 3) * 3 + 1 = 10.
  for (int32_t r = 0; r < kH; ++r)
    for (int32_t c = 0; c < kW; ++c)
      for (int32_t p = 0; p < 3; ++p)
        EXPECT_EQ(out[((kH - 1 - r) * kW + c) * 3 + p], r * 100 + c * 10 + p)
            << r << "," << c << "," << p;
}

}  // namespace zoom_menu_test
