#include "fk/read/fk_shared.h"

// The maker parsers' entry points. Until a maker's own parser is written
// its tags are not consumed, so they fall through to the DNG record as
// they would for an unknown maker.

















bool fk_shared::ParseFujiMakerNote(dng_stream&, fk_exif&, uint32_t, uint32_t,
                                   uint32_t, uint64_t) {
  return false;
}

bool fk_shared::ParseCasioMakerNote(dng_stream&, fk_exif&, uint32_t, uint32_t,
                                    uint32_t, uint64_t) {
  return false;
}

bool fk_shared::ParseEpsonMakerNote(dng_stream&, fk_exif&, uint32_t, uint32_t,
                                    uint32_t, uint64_t) {
  return false;
}

bool fk_shared::ParseLeicaMakerNote(dng_stream&, fk_exif&, uint32_t, uint32_t,
                                    uint32_t, uint64_t) {
  return false;
}

bool fk_shared::ParseMamiyaMakerNote(dng_stream&, fk_exif&, uint32_t, uint32_t,
                                     uint32_t, uint64_t) {
  return false;
}

bool fk_shared::ParsePhaseOneMakerNote(dng_stream&, fk_exif&, uint32_t,
                                       uint32_t, uint32_t, uint64_t) {
  return false;
}

bool fk_shared::ParseKodakTag(dng_stream&, fk_exif&, uint32_t, uint32_t,
                              uint32_t, uint64_t) {
  return false;
}

bool fk_shared::ParseKodakKDCTag(dng_stream&, fk_exif&, uint32_t, uint32_t,
                                 uint32_t, uint64_t) {
  return false;
}

bool fk_shared::ParseContaxHeader(dng_stream&, fk_exif&, uint32_t, uint32_t,
                                  uint32_t, uint64_t) {
  return false;
}

bool fk_shared::ParseLeafTag(dng_stream&, fk_exif&, uint32_t, uint32_t,
                             uint32_t, uint64_t) {
  return false;
}

