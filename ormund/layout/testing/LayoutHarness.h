// Test helpers for layout builds (tests only, never part of the program):
// build a text into a window on the test desk through the entry points,
// find views by id, and print a built tree (class, id, frame) so that a
// failing test shows what was built.
#pragma once

#include <memory>
#include <string>

#include "ormund/core/CObjID.h"

namespace Ormund {

class CExecutable;
class CView;
class CWindow;

namespace testing {

// The text built as a new window of the owner (the window making entry
// point); none when the text makes no window.
[[nodiscard]] std::unique_ptr<CWindow> BuildLayoutWindow(const char* text, CExecutable* owner);

// The first view of the tree with the id, or none.
[[nodiscard]] CView* FindLayoutView(CView& root, CObjID id);
[[nodiscard]] CView* FindLayoutView(CView& root, const char* id);

// One line per view, indented by depth: the class, the id and the frame.
[[nodiscard]] std::string DescribeLayoutTree(const CView& root);

}  // namespace testing
}  // namespace Ormund
