// Time-based (version 1) UUIDs for document and instance identifiers.
//
// The generator state is process-wide; callers hold the toolkit lock.
#pragma once

#include "xmp/XMP_Const.h"

// Fields in order, each stored little-endian: time low (32 bits), time mid
// (16), time high with the version (16), clock sequence high with the
// variant (8), clock sequence low (8), node (48).
void CreateUUID(XMP_Uns8 uuid[16]);
