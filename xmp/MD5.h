// The MD5 message digest (RFC 1321) of the XMP toolkit: it signs the
// extended packet of JPEG packaging and seeds the node of UUIDs.
#pragma once

#include <cstddef>

#include "xmp/XMP_Const.h"

struct MD5_Context {
  XMP_Uns32 state[4];
  XMP_Uns32 count[2];  // message length in bits, low word first
  XMP_Uns8 buffer[64];
};

void MD5Init(MD5_Context* context);
void MD5Update(MD5_Context* context, const void* data, size_t length);
// Writes the 16-byte digest and clears the whole context.
void MD5Final(XMP_Uns8 digest[16], MD5_Context* context);
