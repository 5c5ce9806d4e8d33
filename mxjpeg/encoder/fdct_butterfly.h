// The 8-point pass of the encoder's AAN forward DCT, written once over an
// arithmetic: plain 32-bit words for the portable transform, four SSE2
// lanes for its fast form. Ops gives Add, Sub, Mul (by a constant in units
// of 1/256) and Round8 ((x + 127) >> 8).
#pragma once

namespace MXJPEG {

// From the line's sums and differences t[i] = x[i] + x[7 - i] (i < 4) and
// t[i] = x[7 - i] - x[i] (i >= 4), as the AAN factorisation names them.
template <typename Ops, typename V>
inline void ForwardButterflyFromSums(const V* t, V* out) {
  const V t0 = t[0], t1 = t[1], t2 = t[2], t3 = t[3];
  const V t4 = t[4], t5 = t[5], t6 = t[6], t7 = t[7];
  // Even part.
  const V t10 = Ops::Add(t0, t3), t13 = Ops::Sub(t0, t3);
  const V t11 = Ops::Add(t1, t2), t12 = Ops::Sub(t1, t2);
  out[0] = Ops::Add(t10, t11);
  out[4] = Ops::Sub(t10, t11);
  const V z1 = Ops::Round8(Ops::Mul(Ops::Add(t12, t13), 181));
  out[2] = Ops::Add(t13, z1);
  out[6] = Ops::Sub(t13, z1);
  // Odd part.
  const V a = Ops::Add(t4, t5), b = Ops::Add(t5, t6), c = Ops::Add(t6, t7);
  const V z5 = Ops::Mul(Ops::Sub(a, c), 98);
  const V z3 = Ops::Mul(b, 181);
  const V z2 = Ops::Add(Ops::Mul(a, 139), z5);
  const V z4 = Ops::Add(Ops::Mul(c, 334), z5);
  out[1] = Ops::Add(t7, Ops::Round8(Ops::Add(z3, z4)));
  out[7] = Ops::Add(t7, Ops::Round8(Ops::Sub(z3, z4)));
  out[3] = Ops::Sub(t7, Ops::Round8(Ops::Add(z2, z3)));
  out[5] = Ops::Add(t7, Ops::Round8(Ops::Sub(z2, z3)));
}

template <typename Ops, typename V>
inline void ForwardButterfly(const V* x, V* out) {
  const V t[8] = {Ops::Add(x[0], x[7]), Ops::Add(x[1], x[6]),
                  Ops::Add(x[2], x[5]), Ops::Add(x[3], x[4]),
                  Ops::Sub(x[3], x[4]), Ops::Sub(x[2], x[5]),
                  Ops::Sub(x[1], x[6]), Ops::Sub(x[0], x[7])};
  ForwardButterflyFromSums<Ops>(t, out);
}

}  // namespace MXJPEG
