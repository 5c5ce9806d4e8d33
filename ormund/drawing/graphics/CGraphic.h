// A graphic: a small value object that knows how to draw one element the
// framework draws itself (a frame, a popup arrow, a button face) into a
// port. Callers make one on the stack and hand it to the port's DrawObject,
// which calls Draw with the port.
#pragma once

namespace Ormund {

class CSystemPort;

class CGraphic {
 public:
  CGraphic() = default;
  CGraphic(const CGraphic&) = default;
  CGraphic& operator=(const CGraphic&) = default;
  virtual ~CGraphic();

  // What the port's DrawObject answers.
  virtual bool Draw(CSystemPort& port) const = 0;
};

}  // namespace Ormund
