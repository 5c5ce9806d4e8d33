/*
 * Leaves the measuring to the port, which writes its results straight into this object's fields;
 * each constructor with a port runs the matching Fill.
 */
#include "ormund/drawing/text/CFontMetrics.h"

#include "ormund/drawing/ports/CSystemPort.h"

namespace Ormund {

CFontMetrics::CFontMetrics(CSystemPort& port) { Fill(port); }

CFontMetrics::CFontMetrics(CSystemPort& port, const CFontSpec& font) { Fill(port, font); }

void CFontMetrics::Fill(CSystemPort& port) { port.GetFontMetrics(*this); }

void CFontMetrics::Fill(CSystemPort& port, const CFontSpec& font) {
  port.GetFontMetrics(font, *this);
}

}  // namespace Ormund
