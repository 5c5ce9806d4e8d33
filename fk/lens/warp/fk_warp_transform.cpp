/*
 * Hashes the tag and parameters a concrete warp writes into an MD5 digest, with the stream's byte
 * swapping off.
 */
#include "fk/lens/warp/fk_warp_transform.h"

#include "dng/io/dng_md5_stream.h"

fk_warp_transform::~fk_warp_transform() = default;

dng_md5_fingerprint fk_warp_transform::Fingerprint() const {
  dng_md5_printer_stream stream;
  stream.SetSwapBytes(false);
  WriteFingerprint(stream);
  return stream.Result();
}

void WriteWarpTag(dng_stream& stream, const char tag[5]) {
  stream.WriteBytes(tag, 4);
}
