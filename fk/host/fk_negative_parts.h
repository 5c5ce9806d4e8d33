// What a negative and its reading take from the folders above host/: the
// mosaic info it demosaics with (demosaic/) and the built-in noise profile
// of its camera (noise/). render/ installs them at load time, with the
// negative's render caches.
#pragma once

#include <memory>

class dng_mosaic_info;
class fk_negative;

struct fk_negative_parts {
  std::unique_ptr<dng_mosaic_info> (*makeMosaicInfo)();
  // False leaves the negative as it was.
  bool (*assignBuiltInNoiseProfile)(fk_negative& negative);
};

void InstallNegativeParts(const fk_negative_parts& parts);
// The installed parts; the program error where none are installed.
const fk_negative_parts& NegativeParts();
