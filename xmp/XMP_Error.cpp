/*
 * Raises XMP_Error by value, so control never returns to callers.
 */
#include "xmp/XMP_Error.h"

void XMP_Throw(XMP_Int32 id, XMP_StringPtr message) { throw XMP_Error(id, message); }
