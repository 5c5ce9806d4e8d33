/*
 * Samples a source transform at the nodes of a regular grid and keeps the results in a scratch
 * store, one unit per node of the first channel. Each Build opens a BuildScope, settles its node
 * positions, in some cases from curves measured on 256-pixel ramps, and has SampleGrid run the
 * source one plane at a time and pack the output through StoreNode. Curves go straight into the
 * record's fields, while the kernels reach the node bytes through addresses that Load fills in
 * later. Build must therefore come before the first Load, which throws when there is no store.
 */
#include "chrel/optimized/chrel_grid_records.h"

#include <cstring>

#include "chrel/core/chrel_globals.h"
#include "chrel/core/chrel_scratch.h"
#include "chrel/core/chrel_work_buffers.h"
#include "chrel/io/chrel_temp_buffer.h"
#include "chrel/optimized/chrel_curve_tables.h"
#include "chrel/transforms/chrel_transform.h"

namespace chrel {

ChrelGridPlanes::~ChrelGridPlanes() { delete fScratch; }

// A second Build on the same record keeps the existing store and overwrites its planes. A null
// store becomes an exception here, so the sampling code can use Store() unchecked.
void ChrelGridPlanes::Create(ChrelGlobals* context) {
  if (fScratch) return;
  fScratch = ChrelMakeScratch(context, fPlanes * fPlaneSize, fPlaneSize, false);
  if (!fScratch) ThrowChrelException(kChrelScratchFailure);
}

// Load and Unload must come in pairs: a second Load would lock every plane again, while one Unload
// releases each plane once.
void ChrelGridPlanes::Load(const uint8_t** addresses) {
  if (!fScratch) ThrowChrelException(kChrelScratchFailure);
  uint32_t k = 0;
  try {
    for (; k < fPlanes; ++k)
      addresses[k] = static_cast<const uint8_t*>(
          fScratch->Lock(k * fPlaneSize, fPlaneSize, false));
  } catch (...) {
    // k is the plane whose Lock threw, so k-- steps past it before the first Unlock. If plane 3
    // fails, planes 2, 1 and 0 are unlocked and their addresses cleared, which keeps a later
    // Unload from releasing them twice.
    while (k-- > 0) {
      fScratch->Unlock(k * fPlaneSize, fPlaneSize, false,
                       const_cast<uint8_t*>(addresses[k]));
      addresses[k] = nullptr;
    }
    throw;
  }
}

void ChrelGridPlanes::Unload(const uint8_t** addresses) {
  if (!fScratch) return;
  for (uint32_t k = 0; k < fPlanes; ++k) {
    // A null address marks a plane that is not locked, so a repeated Unload does nothing.
    if (!addresses[k]) continue;
    fScratch->Unlock(k * fPlaneSize, fPlaneSize, false,
                     const_cast<uint8_t*>(addresses[k]));
    addresses[k] = nullptr;
  }
}

namespace {

constexpr uint32_t kRecPLAB = ChrelFourCC("PLAB");
constexpr uint32_t kPRGB = ChrelFourCC("PRGB");
constexpr uint32_t kRecCMYK = ChrelFourCC("CMYK");
constexpr uint32_t kRecFloatRGB = ChrelFourCC("fRGB");
// Blank paper sits at the top of the 15-bit scale, so a smaller CMYK sample means more ink.
constexpr uint16_t kNoInk = 32768;
// a and b carry an offset: neutral is the middle of 0..32768.
constexpr uint16_t kZeroAB = 16384;

// One pixel of the 16-bit layouts: a pad sample then three channels, or
// four CMYK samples.
using Pixel16 = uint16_t[4];

// How an output pixel becomes node bytes.
enum class Stored {
  kRGB,          // 3 bytes
  kRGBCurve,     // 3 bytes through the inverse output curve
  kLab,          // L, a, b bytes
  kRGBPad,       // 3 bytes and a zero
  kRecCMYK,      // 4 bytes
  kRecFloatRGB,  // R, G, B floats
};

// The axis, position and inverse pointers are borrowed from local arrays, so a plan must not
// outlive the function that filled it. SampleGrid reads positions for fRGB input and axis for the
// 16-bit layouts; the unused one may stay null.
struct GridPlan {
  uint32_t inLayout;
  uint32_t outLayout;
  int channels;             // input channels, 3 or 4
  int nodes;                // per channel
  const uint16_t* axis[4];  // node values of each channel (16-bit input)
  const float* positions;   // node values of every channel (float input)
  Stored stored;
  const uint16_t* inverse;  // 1025 entries, for Stored::kRGBCurve
};

// The stack check, the store and the source lock every build starts with.
class BuildScope {
 public:
  // Lock comes last because a constructor that throws never gets its destructor run: if the stack
  // check or Create fails, the source has not been locked yet and nothing is left to undo.
  BuildScope(ChrelTransform& source, ChrelGridPlanes& planes, bool lock)
      : fSource(source) {
    ChrelCheckStack(source.Owner()->fEvalContext, kChrelDefaultStackNeed);
    planes.Create(source.Owner());
    if (lock) {
      source.Lock();
      fLocked = true;
    }
  }
  ~BuildScope() {
    if (fLocked) fSource.Unlock();
  }
  BuildScope(const BuildScope&) = delete;
  BuildScope& operator=(const BuildScope&) = delete;

 private:
  ChrelTransform& fSource;
  bool fLocked = false;
};

// 256 pixels of a 16-bit layout through the source, in place.
void Sample256(ChrelTransform& source, uint32_t inLayout, uint32_t outLayout,
               Pixel16* pixels) {
  // Working in place needs both layouts to take 8 bytes a pixel, and it destroys the input ramp,
  // so callers refill the ramp before each use.
  source.ApplyToBuffers(pixels, pixels, 256, inLayout, outLayout, false);
}

void UniformNodes(int n, uint16_t* nodes) {
  for (int k = 0; k < n; ++k) nodes[k] = uint16_t(ChrelUniformNode(k, n));
}

// Nodes where `curve` reaches equal steps.
void NodesOnCurve(const uint16_t* curve, int n, uint16_t* nodes) {
  // Reading the inverse at equal steps of the curve's output gives the input positions, so nodes
  // crowd together where the curve is steep and spread out where it is flat.
  ChrelCurve1025 inverse;
  ChrelCurve256Inverse1025(curve, inverse.data());
  ChrelAxisNodes(inverse.data(), n, nodes);
}

void StoreNode(const GridPlan& plan, const uint8_t* pixel, uint8_t* node) {
  const auto* p = reinterpret_cast<const uint16_t*>(pixel);
  switch (plan.stored) {
    case Stored::kRGB:
      for (int c = 0; c < 3; ++c) node[c] = ChrelTo8Bit(p[c + 1]);
      break;
    // The kernels put interpolated values through the output curve, so the node holds the inverse
    // and the two cancel there, up to rounding.
    case Stored::kRGBCurve:
      for (int c = 0; c < 3; ++c)
        node[c] = ChrelTo8Bit(ChrelCurve1025Lookup(plan.inverse, p[c + 1]));
      break;
    case Stored::kLab:
      node[0] = ChrelTo8Bit(p[1]);
      // a and b need their own conversion: plain scaling of 0..32768 to 0..255 would put neutral,
      // 16384, at 127.5, between two bytes.
      node[1] = ChrelTo8BitAB(p[2]);
      node[2] = ChrelTo8BitAB(p[3]);
      break;
    case Stored::kRGBPad:
      for (int c = 0; c < 3; ++c) node[c] = ChrelTo8Bit(p[c + 1]);
      node[3] = 0;
      break;
    case Stored::kRecCMYK:
      for (int c = 0; c < 4; ++c) node[c] = ChrelTo8Bit(p[c]);
      break;
    case Stored::kRecFloatRGB:
      // Starts after the pad float that leads the 16-byte pixel.
      std::memcpy(node, pixel + 4, 12);
      break;
  }
}

// Samples every plane with one call of the source and stores the nodes.
void SampleGrid(ChrelTransform& source, ChrelGridPlanes& planes,
                const GridPlan& plan) {
  const bool isFloat = plan.inLayout == kRecFloatRGB;
  const uint32_t pixelSize = isFloat ? 16 : 8;
  const uint32_t n = uint32_t(plan.nodes);
  // A plane holds every combination of the remaining channels: 25 x 25 = 625 nodes for three
  // channels, 9 x 9 x 9 = 729 for CMYK.
  const uint32_t perPlane = plan.channels == 4 ? n * n * n : n * n;
  // The record's plane size fixes the bytes per node, as in 1875 / 625 = 3 or 12288 / 1024 = 12.
  // It must agree with what StoreNode writes for plan.stored, or neighbouring nodes would overlap.
  const uint32_t nodeSize = planes.PlaneSize() / perPlane;
  ChrelTempBuffer buffer(source.Owner(), size_t(perPlane) * pixelSize);
  auto* bytes = static_cast<uint8_t*>(buffer.Data());
  for (uint32_t i = 0; i < n; ++i) {
    // The first channel fixed, the last varying fastest.
    for (uint32_t p = 0; p < perPlane; ++p) {
      uint32_t index[4] = {i, 0, 0, 0};
      // Splits p into base-n digits, last channel first. With three channels and n = 25, p = 30
      // gives index[2] = 5 and index[1] = 1.
      uint32_t rest = p;
      for (int c = plan.channels - 1; c >= 1; --c) {
        index[c] = rest % n;
        rest /= n;
      }
      uint8_t* pixel = bytes + p * pixelSize;
      if (isFloat) {
        float v[4] = {0.0f, plan.positions[index[0]], plan.positions[index[1]],
                      plan.positions[index[2]]};
        std::memcpy(pixel, v, sizeof v);
      } else {
        uint16_t v[4] = {0, 0, 0, 0};
        if (plan.channels == 4) {
          for (int c = 0; c < 4; ++c) v[c] = plan.axis[c][index[c]];
        } else {
          for (int c = 0; c < 3; ++c) v[c + 1] = plan.axis[c][index[c]];
        }
        std::memcpy(pixel, v, sizeof v);
      }
    }
    // The output overwrites the input, so both layouts of a plan must have the same pixel size: 8
    // bytes for the 16-bit ones, 16 for fRGB.
    source.ApplyToBuffers(bytes, bytes, perPlane, plan.inLayout, plan.outLayout,
                          false);
    const uint32_t size = planes.PlaneSize();
    // Opened after the source has run and out of scope before the next plane is sampled, so the
    // ranges of two planes never overlap in time.
    ChrelScratchRange range(*planes.Store(), i * size, size, true);
    auto* out = static_cast<uint8_t*>(range.Data());
    for (uint32_t p = 0; p < perPlane; ++p)
      StoreNode(plan, bytes + p * pixelSize, out + p * nodeSize);
  }
}

// Gray pixels R = G = B = the identity entries.
void GrayRamp(Pixel16* pixels) {
  ChrelCurve256 identity;
  ChrelCurve256Identity(identity.data());
  for (int i = 0; i < 256; ++i) {
    pixels[i][0] = 0;
    for (int c = 1; c < 4; ++c) pixels[i][c] = identity[size_t(i)];
  }
}

// The same nodes on each of three channels.
GridPlan Plan3(uint32_t inLayout, uint32_t outLayout, int n,
               const uint16_t* nodes, Stored stored,
               const uint16_t* inverse = nullptr) {
  // The fourth axis stays null; a four-channel caller must set both channels and axis[3] before
  // sampling.
  return {inLayout, outLayout, 3,      n, {nodes, nodes, nodes, nullptr},
          nullptr,  stored,    inverse};
}

// n uniform nodes on every channel.
void SampleUniform(ChrelTransform& source, ChrelGridPlanes& planes,
                   uint32_t inLayout, uint32_t outLayout, int channels, int n,
                   Stored stored) {
  // Room for the largest n passed in, 25; a finer grid needs a larger array.
  uint16_t nodes[25];
  UniformNodes(n, nodes);
  GridPlan plan = Plan3(inLayout, outLayout, n, nodes, stored);
  plan.channels = channels;
  plan.axis[3] = nodes;
  SampleGrid(source, planes, plan);
}

// The gray axis of an RGB source, as the lightness of a Lab result or the
// luma of an RGB one, made into a neutral axis curve.
void NeutralRGBAxis(ChrelTransform& source, uint32_t outLayout,
                    uint16_t* curve) {
  // `curve` must have room for 256 entries. The ramp is converted in place, so after Sample256 it
  // holds Lab or RGB results rather than grays.
  Pixel16 ramp[256];
  GrayRamp(ramp);
  Sample256(source, kPRGB, outLayout, ramp);
  ChrelCurve256 samples;
  for (int i = 0; i < 256; ++i)
    samples[size_t(i)] =
        outLayout == kRecPLAB
            ? ramp[i][1]
            : uint16_t(ChrelLuma15(ramp[i][1], ramp[i][2], ramp[i][3]));
  ChrelNeutralAxisCurve(samples.data(), curve);
}

}  // namespace

// Here the curve bends the stored output instead of the axes: nodes stay uniform in L, a and b,
// and the RGB values are made more even along the neutral axis before being cut to bytes.
void ChrelLabToRGBGrid::Build(ChrelTransform& source) {
  BuildScope scope(source, fStore, true);
  // The output curve: the RGB luma along the neutral lightness axis.
  Pixel16 ramp[256];
  ChrelCurve256 identity;
  ChrelCurve256Identity(identity.data());
  for (int i = 0; i < 256; ++i) {
    ramp[i][0] = 0;
    ramp[i][1] = identity[size_t(i)];
    ramp[i][2] = ramp[i][3] = kZeroAB;
  }
  Sample256(source, kRecPLAB, kPRGB, ramp);
  ChrelCurve256 samples, curve;
  for (int i = 0; i < 256; ++i)
    samples[size_t(i)] =
        uint16_t(ChrelLuma15(ramp[i][1], ramp[i][2], ramp[i][3]));
  ChrelNeutralAxisCurve(samples.data(), curve.data());
  ChrelCurve1025 inverse;
  ChrelCurve256Inverse1025(curve.data(), inverse.data());
  // All three channels share the one neutral curve. It is kept as bytes because it is the last
  // step, giving the 8-bit output directly.
  for (int c = 0; c < 3; ++c)
    for (int i = 0; i < 256; ++i)
      fFields.curves[c][i] = ChrelTo8Bit(curve[size_t(i)]);

  uint16_t nodes[25];
  UniformNodes(25, nodes);
  SampleGrid(
      source, fStore,
      Plan3(kRecPLAB, kPRGB, 25, nodes, Stored::kRGBCurve, inverse.data()));
}

// The curve kept in the fields and the node positions come from the same data and must stay
// matched, since the curve tells the kernels where a channel value falls between nodes.
void ChrelRGBtoLabGrid::Build(ChrelTransform& source) {
  BuildScope scope(source, fStore, true);
  ChrelCurve256 curve;
  NeutralRGBAxis(source, kRecPLAB, curve.data());
  for (int c = 0; c < 3; ++c)
    std::memcpy(fFields.curves[c], curve.data(), sizeof fFields.curves[c]);
  uint16_t nodes[25];
  NodesOnCurve(curve.data(), 25, nodes);
  SampleGrid(source, fStore, Plan3(kPRGB, kRecPLAB, 25, nodes, Stored::kLab));
}

void ChrelRGBtoRGBGrid::Build(ChrelTransform& source) {
  BuildScope scope(source, fStore, true);
  ChrelCurve256 curve;
  NeutralRGBAxis(source, kPRGB, curve.data());
  for (int c = 0; c < 3; ++c)
    std::memcpy(fFields.curves[c], curve.data(), sizeof fFields.curves[c]);
  uint16_t nodes[16];
  NodesOnCurve(curve.data(), 16, nodes);
  SampleGrid(source, fStore, Plan3(kPRGB, kPRGB, 16, nodes, Stored::kRGB));
}

// Breakpoints are written first because the positions are derived from them; the kernels get the
// same breakpoints through the fields, so lookup and sampling agree.
void ChrelOverRangeRGBGrid::Build(ChrelTransform& source) {
  BuildScope scope(source, fStore, true);
  ChrelOverRangeBreakpoints(fFields.breakpoints);
  float positions[kOverRangeNodes];
  ChrelOverRangePositions(fFields.breakpoints, positions);
  GridPlan plan{};
  plan.inLayout = plan.outLayout = kRecFloatRGB;
  plan.channels = 3;
  plan.nodes = kOverRangeNodes;
  plan.positions = positions;
  plan.stored = Stored::kRecFloatRGB;
  SampleGrid(source, fStore, plan);
}

// Both sides are Lab, so no curve is measured and the nodes are evenly spaced.
void ChrelLabToLabGrid::Build(ChrelTransform& source) {
  BuildScope scope(source, fStore, true);
  SampleUniform(source, fStore, kRecPLAB, kRecPLAB, 3, 25, Stored::kLab);
}

void ChrelCMYKtoLabGrid::Build(ChrelTransform& source) {
  BuildScope scope(source, fStore, true);
  ChrelCurve256 identity;
  ChrelCurve256Identity(identity.data());
  uint16_t nodes[4][9];
  // Each ink gets its own curve and its own 9 nodes. The ramp is rebuilt every time round, as
  // sampling replaces it with Lab.
  for (int ink = 0; ink < 4; ++ink) {
    // This ink through its range on paper; the others at no ink.
    Pixel16 ramp[256];
    for (int i = 0; i < 256; ++i)
      for (int c = 0; c < 4; ++c)
        ramp[i][c] = c == ink ? identity[size_t(i)] : kNoInk;
    Sample256(source, kRecCMYK, kRecPLAB, ramp);
    uint16_t lab[256][3];
    for (int i = 0; i < 256; ++i)
      for (int c = 0; c < 3; ++c) lab[i][c] = ramp[i][c + 1];
    ChrelInkAxisCurve(lab, fFields.curves[ink]);
    NodesOnCurve(fFields.curves[ink], 9, nodes[ink]);
  }
  GridPlan plan = Plan3(kRecCMYK, kRecPLAB, 9, nodes[0], Stored::kLab);
  plan.channels = 4;
  // Plan3 put the first ink's nodes on the first three axes; inks 1 to 3 now get their own,
  // including the fourth axis it left null.
  for (int ink = 1; ink < 4; ++ink) plan.axis[ink] = nodes[ink];
  SampleGrid(source, fStore, plan);
}

void ChrelCMYKtoRGBGrid::Build(ChrelTransform& source) {
  BuildScope scope(source, fStore, false);
  SampleUniform(source, fStore, kRecCMYK, kPRGB, 4, 9, Stored::kRGBPad);
}

void ChrelRGBtoCMYKGrid::Build(ChrelTransform& source) {
  BuildScope scope(source, fStore, true);
  SampleUniform(source, fStore, kPRGB, kRecCMYK, 3, 25, Stored::kRecCMYK);
}

// The costliest grid to sample: 16 planes of 4096 pixels, 65536 in all, through a buffer of 32768
// bytes.
void ChrelCMYKtoCMYKGrid::Build(ChrelTransform& source) {
  BuildScope scope(source, fStore, false);
  SampleUniform(source, fStore, kRecCMYK, kRecCMYK, 4, 16, Stored::kRecCMYK);
}

void ChrelLabToCMYKGrid::Build(ChrelTransform& source) {
  BuildScope scope(source, fStore, true);
  SampleUniform(source, fStore, kRecPLAB, kRecCMYK, 3, 25, Stored::kRecCMYK);
}

}  // namespace chrel
