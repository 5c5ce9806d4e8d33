/*
 * Translates the window questions of the ports into platform calls and keeps the one process-wide
 * choice of who answers them. An installed object takes precedence over the static platform one
 * until null is set.
 */
#include "ormund/drawing/ports/CWindowQueries.h"

#include "platform/ui/windows.h"

namespace Ormund {

namespace {

// The platform window layer's answers: what ports use unless a test or a
// host installs others.
class CPlatformWindowQueries : public CWindowQueries {
 public:
  bool GetClientRect(platform::WindowHandle window, CRect& out) override {
    platform::Rect client;
    // out is written only on success, so the caller chooses the fallback.
    if (!platform::GetClientRect(window, &client)) return false;
    out = CRect(client.left, client.top, client.right, client.bottom);
    return true;
  }
  bool GetClientOrigin(platform::WindowHandle window, CPoint& out) override {
    platform::Point corner{0, 0};
    if (!platform::ClientToScreen(window, &corner)) return false;
    out = CPoint(corner.x, corner.y);
    return true;
  }
  bool GetWindowRect(platform::WindowHandle window, CRect& out) override {
    platform::Rect frame;
    if (!platform::GetWindowRect(window, &frame)) return false;
    out = CRect(frame.left, frame.top, frame.right, frame.bottom);
    return true;
  }
  bool GetWindowRegion(platform::WindowHandle window, CRegion& out) override {
    return platform::GetWindowRgn(window, out.GetHandle()) != platform::RegionKind::kError;
  }
};

CPlatformWindowQueries gPlatformQueries;
CWindowQueries* gQueries = nullptr;

}  // namespace

CWindowQueries::~CWindowQueries() = default;

// The pointer is borrowed: nothing here deletes it, so the installed object must outlive its use,
// and null must be set before it goes.
void SetWindowQueries(CWindowQueries* queries) { gQueries = queries; }
CWindowQueries* GetWindowQueries() { return gQueries ? gQueries : &gPlatformQueries; }

}  // namespace Ormund
