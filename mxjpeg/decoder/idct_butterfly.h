// The 8-point pass of the AAN inverse DCT, written once over an arithmetic:
// plain 32-bit words for the portable transform, SSE2 lanes of 32 or 16 bits
// for its fast forms. Ops gives Zero, Add, Sub and the products by the four
// constants 724, 946, 554 and 1338 (in units of 1/512).
#pragma once

namespace MXJPEG {

// Inputs at or past N are zero and fold away.
template <typename Ops, int N, typename V>
inline void AANButterfly(const V* in, V* out) {
  const V z = Ops::Zero();
  const V x0 = in[0];
  const V x1 = N > 1 ? in[1] : z, x2 = N > 2 ? in[2] : z;
  const V x3 = N > 3 ? in[3] : z, x4 = N > 4 ? in[4] : z;
  const V x5 = N > 5 ? in[5] : z, x6 = N > 6 ? in[6] : z;
  const V x7 = N > 7 ? in[7] : z;
  // Even part.
  const V t10 = Ops::Add(x0, x4), t11 = Ops::Sub(x0, x4);
  const V t13 = Ops::Add(x2, x6);
  const V t12 = Ops::Sub(Ops::Mul724(Ops::Sub(x2, x6)), t13);
  const V e0 = Ops::Add(t10, t13), e3 = Ops::Sub(t10, t13);
  const V e1 = Ops::Add(t11, t12), e2 = Ops::Sub(t11, t12);
  // Odd part.
  const V z13 = Ops::Add(x5, x3), z10 = Ops::Sub(x5, x3);
  const V z11 = Ops::Add(x1, x7), z12 = Ops::Sub(x1, x7);
  const V o7 = Ops::Add(z11, z13);
  const V z5 = Ops::Mul946(Ops::Add(z10, z12));
  const V o6 = Ops::Sub(Ops::Sub(z5, Ops::Mul1338(z10)), o7);
  const V o5 = Ops::Sub(Ops::Mul724(Ops::Sub(z11, z13)), o6);
  const V o4 = Ops::Add(Ops::Sub(Ops::Mul554(z12), z5), o5);
  out[0] = Ops::Add(e0, o7);
  out[1] = Ops::Add(e1, o6);
  out[2] = Ops::Add(e2, o5);
  out[3] = Ops::Sub(e3, o4);
  out[4] = Ops::Add(e3, o4);
  out[5] = Ops::Sub(e2, o5);
  out[6] = Ops::Sub(e1, o6);
  out[7] = Ops::Sub(e0, o7);
}

}  // namespace MXJPEG
