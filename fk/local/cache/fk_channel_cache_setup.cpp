/*
 * Turns a small text file into cache settings, builds the cache they select, and tints the image
 * where a correction's mask lies. AppendRolloverMaskStage checks the render options and appends a
 * stage that holds its own copy of the mask list and the look. Prepare must run before Process32,
 * which acquires the scratch that Prepare reserved. Process32 renders the mask through the
 * context's cache when there is one, otherwise directly, and then blends the colour into the
 * buffer in place.
 */
#include "fk/local/cache/fk_channel_cache_setup.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <vector>

#include "dng/base/dng_exceptions.h"
#include "dng/base/dng_host.h"
#include "dng/io/dng_stream.h"
#include "fk/local/cache/fk_mask_cache.h"
#include "fk/local/cache/fk_render_channel_cache_impl.h"
#include "fk/local/fk_local_corrections.h"
#include "fk/pipe/fk_pipe.h"
#include "fk/pipe/fk_pipe_buffer.h"
#include "fk/pipe/fk_render_context.h"
#include "fk/runtime/fk_file_system.h"
#include "fk/settings/fk_params.h"

namespace {

constexpr const char* kRolloverMaskScratch = "fk_stage_rollover_mask";
constexpr uint32_t kMaxTokens = 16;
// The file only tunes the caches: more than this is not read.
constexpr uint64_t kMaxFileBytes = 65536;

// Lowers the case of the first word only, so b must be given in lower case. Both words must end
// together, so a mere prefix does not match.
bool SameWord(const std::string& a, const char* b) {
  size_t i = 0;
  for (; i < a.size() && b[i]; ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != b[i]) return false;
  return i == a.size() && !b[i];
}

// A number as "%i" reads one (decimal, 0x hex, 0 octal, a leading sign),
// kept only when it is a positive 32-bit value.
bool PositiveInt32(const std::string& token, int64_t& value) {
  // strtoll reports overflow through errno and does not clear it on success, so a value left by an
  // earlier call would reject a good number.
  errno = 0;
  char* end = nullptr;
  const long long v = std::strtoll(token.c_str(), &end, 0);
  // The end pointer stays at the token's start when no digits were read. Characters after the
  // number are ignored, so 12abc gives 12.
  if (end == token.c_str() || errno == ERANGE) return false;
  if (v <= 0 || v > 0x7FFFFFFFLL) return false;
  value = v;
  return true;
}

}  // namespace

fk_channel_cache_setup fk_channel_cache_setup::FromText(
    const std::string& text) {
  std::vector<std::string> tokens;
  size_t i = 0;
  auto separator = [](char c) {
    return c == '\0' || c == '\t' || c == '\n' || c == '\r' || c == ' ';
  };
  while (tokens.size() < kMaxTokens) {
    while (i < text.size() && separator(text[i])) ++i;
    size_t j = i;
    while (j < text.size() && !separator(text[j])) ++j;
    // An empty token means that the separators ran to the end of the text.
    if (j == i) break;
    tokens.push_back(text.substr(i, j - i));
    i = j;
  }
  fk_channel_cache_setup s;
  if (tokens.empty()) return s;
  if (SameWord(tokens[0], "direct")) s.mode = kDirect;
  if (SameWord(tokens[0], "channel")) s.mode = kChannel;
  // Only the tree takes options. An unknown first word also returns here, with the default tree
  // mode and default budget.
  if (!SameWord(tokens[0], "tree")) return s;
  // These words are compared with case, unlike the first token. Unknown words are skipped, and the
  // last valid number becomes the budget.
  for (size_t k = 1; k < tokens.size(); ++k) {
    int64_t v = 0;
    if (tokens[k] == "logging")
      s.logging = true;
    else if (tokens[k] == "compare")
      s.compare = true;
    else if (PositiveInt32(tokens[k], v))
      s.budget = v;
  }
  return s;
}

fk_channel_cache_setup fk_channel_cache_setup::FromUserFolder() {
  const fk_file_system* fs = fk_file_system::Get();
  if (!fs) return {};
  try {
    std::unique_ptr<fk_directory> dir = fs->SpecialDirectory(0, false, true);
    for (const char* name : {"Nelvo", "Fennick"}) {
      std::unique_ptr<fk_directory> sub;
      // A missing folder is an ordinary case and gives the defaults, as a missing file does below.
      if (!dir || !dir->FindDirectory(name, sub)) return {};
      dir = std::move(sub);
    }
    std::unique_ptr<fk_file> file;
    if (!dir->FindFile("local_corrections_cache_params.txt", file)) return {};
    std::unique_ptr<dng_stream> stream = file->OpenStream(0, 4096);
    // The cap also keeps the length within the 32-bit count that ReadBytes is given. A longer file
    // is cut at 65536 bytes, possibly in the middle of a token.
    const uint64_t length = std::min(stream->TotalLength(), kMaxFileBytes);
    std::string text(size_t(length), '\0');
    stream->SeekForReading(0);
    stream->ReadBytes(text.data(), uint32_t(length));
    return FromText(text);
  } catch (const dng_exception&) {
    // A failed read must not stop a render over an optional file, so DNG exceptions end in the
    // defaults. Other exception types pass through.
    return {};
  }
}

std::shared_ptr<fk_render_channel_cache> MakeRenderChannelCache(
    const fk_channel_cache_setup& setup) {
  switch (setup.mode) {
    case fk_channel_cache_setup::kDirect:
      return nullptr;
    case fk_channel_cache_setup::kChannel:
      return std::make_shared<fk_render_channel_cache_impl>();
    // Takes kTree and also any value outside the enum, since mode is a plain integer.
    default:
      return std::make_shared<fk_mask_cache>(setup.budget, setup.compare,
                                             setup.logging);
  }
}

std::shared_ptr<fk_render_channel_cache> MakeRenderChannelCache(double,
                                                                uint32_t) {
  return MakeRenderChannelCache(fk_channel_cache_setup::FromUserFolder());
}

bool MaskListDependsOnImage(const fk_mask_list& masks) {
  for (const auto& m : masks)
    if (m && m->DependsOnImage()) return true;
  return false;
}

// B * (2 - B) equals 1 - (1 - B)^2, which lifts the middle values and keeps 0 and 1 in place. A
// mask value of 0.5 gives 0.75; 0.25 inverted becomes 0.75 and gives 0.9375.
float RolloverWeight(float A, bool inverted) {
  const float B = inverted ? 1.0f - A : A;
  return B * (2.0f - B);
}

fk_stage_rollover_mask::fk_stage_rollover_mask(dng_memory_allocator& allocator,
                                               fk_mask_list masks,
                                               fk_mask_render_context context,
                                               const overlay& look,
                                               fk_color_mask_ref source)
    : fAllocator(allocator),
      fMasks(std::move(masks)),
      fContext(std::move(context)),
      fSource(std::move(source)),
      fLook(look) {
  fSupports32 = true;
  fSupports16 = false;
  fInPlace = true;
  fDstPlanes = 3;
}

void fk_stage_rollover_mask::Prepare(fk_pipe& pipe, uint32_t, uint32_t,
                                     const dng_point_int32& tile,
                                     const dng_rect_int32&,
                                     dng_memory_allocator&,
                                     dng_abort_sniffer*) {
  // Room for two planes: the mask that is blended and a second one handed to the mask renderer.
  // Process32 must ask with the same size and name.
  fScratchSize = fk_pipe_buffer_32::SpaceNeeded(tile, 2);
  pipe.ReserveScratch(fScratchSize, kRolloverMaskScratch);
}

void fk_stage_rollover_mask::Process32(fk_pipe& pipe, uint32_t t,
                                       fk_pipe_buffer_32& b,
                                       const dng_rect_int32& a) {
  if (a.IsEmpty()) return;
  fk_pipe_buffer_32 m;
  m.Initialize(a, 2, pipe.AcquireScratch(t, fScratchSize, kRolloverMaskScratch),
               fScratchSize);
  m.AlignPhaseTo(b);
  std::unique_ptr<fk_temp_pixel_buffer> holder;
  fk_render_channel_cache* cache = fContext.Cache();
  const bool drawn =
      cache ? cache->RenderMaskList(fMasks, a, m.Buffer(), 0, m.Buffer(), 1,
                                    fContext, fSource.Get(), holder, fAllocator,
                                    false)
            : RenderMaskList(fMasks, a, m.Buffer(), 0, m.Buffer(), 1, fContext,
                             fSource.Get(), holder, fAllocator, false);
  // When nothing was drawn the mask counts as zero everywhere. That leaves a normal overlay with
  // no work, but an inverted one covers the whole tile, so the loop then uses weight 1 and does
  // not read the scratch.
  if (!drawn && !fLook.inverted) return;
  for (int32_t r = a.t; r < a.b; ++r) {
    const float* A = m.Pixel(r, a.l, 0);
    float* c[3] = {b.Pixel(r, a.l, 0), b.Pixel(r, a.l, 1), b.Pixel(r, a.l, 2)};
    for (uint32_t k = 0; k < a.W(); ++k) {
      const float B = drawn ? RolloverWeight(A[k], fLook.inverted) : 1.0f;
      // Written as a negated test so that a NaN weight is skipped too. Skipped pixels keep their
      // exact values.
      if (!(B > 0.0f)) continue;
      const float w = fLook.opacity * B;
      const float D = w * fLook.mix;
      for (int p = 0; p < 3; ++p) {
        const float O = fLook.color[p];
        const float x = c[p][k];
        // Keeps 1 - w of the pixel and splits the rest between the multiplied and the painted
        // colour. With x = 0.4, O = 1 and w = 0.5, a mix of 1 gives 0.2 + 0.5 = 0.7, and a mix of
        // 0 gives 0.2 + 0.2 = 0.4, unchanged.
        c[p][k] = x * (1.0f - w) + (w - D) * (O * x) + D * O;
      }
    }
  }
}

void AppendRolloverMaskStage(fk_render_context& context) {
  const fk_render_options& options = context.fSettings.fRenderOptions;
  const int32_t kind = options.fRolloverKind;
  const int32_t index = options.fRolloverMask;
  // A negative kind or index turns the overlay off. The check comes before the casts to unsigned,
  // which would turn negative values into huge ones.
  if (kind < 0 || kind > 2 || index < 0) return;
  const fk_local_correction_list& list =
      context.fSettings.fAdjust.fLocalCorrections.List(uint32_t(kind));
  // An index past the end of the list, such as one kept after a correction was removed, adds no
  // stage.
  if (uint32_t(index) >= list.Count()) return;
  const fk_mask_list& masks = list[uint32_t(index)].Masks();
  fk_stage_rollover_mask::overlay look;
  for (int p = 0; p < 3; ++p) look.color[p] = options.fRolloverColor[p];
  look.opacity = options.fRolloverOpacity;
  look.mix = options.fRolloverMix;
  look.inverted = options.fRolloverInverted;
  fk_color_mask_ref source;
  // The image source is fetched only when some mask reads the image; otherwise the stage gets an
  // empty reference.
  if (MaskListDependsOnImage(masks)) source = context.ChannelCache();
  context.fPipe.Append(std::make_unique<fk_stage_rollover_mask>(
      context.fHost.Allocator(), masks,
      fk_mask_render_context(context.fNegative, &context.fSettings, nullptr,
                             context.fLevel),
      look, std::move(source)));
}
