// What a negative and its reading take from the folders above host/: its
// render caches (render/), the mosaic info it demosaics with (demosaic/)
// and the built-in noise profile of its camera (noise/). The engine's start
// installs them (fk/render/fk_engine.h).
#pragma once

#include <memory>

class dng_mosaic_info;
class fk_negative;
class fk_prerender_cache;
class fk_sample_cache;

struct fk_negative_parts {
  std::unique_ptr<fk_prerender_cache> (*makePrerenderCache)(
      const fk_negative& negative);
  std::unique_ptr<fk_sample_cache> (*makeSampleCache)();
  std::unique_ptr<dng_mosaic_info> (*makeMosaicInfo)();
  // False leaves the negative as it was.
  bool (*assignBuiltInNoiseProfile)(fk_negative& negative);
};

void InstallNegativeParts(const fk_negative_parts& parts);
// The installed parts; the engine's not-started error
// (fk/runtime/fk_engine_not_started.h) before the start.
const fk_negative_parts& NegativeParts();
