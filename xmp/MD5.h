// The MD5 message digest (RFC 1321) of the XMP toolkit: it signs the
// extended packet of JPEG packaging and seeds the node of UUIDs. The digest
// itself is the shared one of base/.
#pragma once

#include <cstddef>

#include "base/md5.h"
#include "xmp/XMP_Const.h"

using MD5_Context = base::Md5Context;

inline void MD5Init(MD5_Context* context) { base::Md5Init(context); }
inline void MD5Update(MD5_Context* context, const void* data, size_t length) {
  base::Md5Update(context, data, length);
}
// Writes the 16-byte digest and clears the whole context.
inline void MD5Final(XMP_Uns8 digest[16], MD5_Context* context) { base::Md5Final(digest, context); }
