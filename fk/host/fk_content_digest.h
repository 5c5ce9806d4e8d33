// The 16-byte keys that identify a source file: the raw-data identifier a
// DNG stores when it has one, otherwise an MD5 of at most four 64 KiB
// samples from the first 16 MiB. Results are remembered in the fingerprint
// cache under a key made of the file's path and times.
#pragma once

#include "dng/base/dng_fingerprint.h"

class dng_stream;
class fk_file;

// MD5 of the path's bytes, then the creation and modification times as
// little-endian 64-bit values.
dng_md5_fingerprint FileIdentityDigest(const fk_file& file);

// The RawDataUniqueID of the first directory of a TIFF-structured stream
// (tag 50781, BYTE, 16 values), or zero. Never throws.
dng_md5_fingerprint ReadStoredRawDataDigest(dng_stream& stream);

// MD5 of the whole stream up to 256 KiB, else of four samples.
dng_md5_fingerprint StreamContentDigest(dng_stream& stream);

// The stored identifier when asked for and present, else the samples.
dng_md5_fingerprint StreamDigest(dng_stream& stream, bool preferStored);

// StreamDigest of a fresh read stream on the file.
dng_md5_fingerprint ComputeFileDigest(const fk_file& file);

// ComputeFileDigest, computed once per file identity while the
// fingerprint cache exists.
dng_md5_fingerprint FileContentDigest(const fk_file& file);
