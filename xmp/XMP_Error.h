// The toolkit's one exception type and the helpers that throw it.
#pragma once

#include "xmp/XMP_Const.h"

// An error id with a fixed message of the toolkit. The message is never
// owned or freed and may be null.
class XMP_Error {
 public:
  XMP_Error(XMP_Int32 errorId, XMP_StringPtr errorMessage) noexcept
      : id(errorId), message(errorMessage) {}

  XMP_Int32 GetID() const noexcept { return id; }
  XMP_StringPtr GetErrMsg() const noexcept { return message; }

  XMP_Int32 id;
  XMP_StringPtr message;
};

[[noreturn]] void XMP_Throw(XMP_Int32 id, XMP_StringPtr message);

#define XMP_ENFORCE_STR2(x) #x
#define XMP_ENFORCE_STR(x) XMP_ENFORCE_STR2(x)

// An internal consistency check. The message is a literal, so it can be
// carried by XMP_Error without being owned.
#define XMP_Enforce(cond)                                                                \
  do {                                                                                   \
    if (!(cond))                                                                         \
      XMP_Throw(kXMPError_CheckFailed, "XMP_Enforce failed: " #cond " in " __FILE_NAME__ \
                                       " at line " XMP_ENFORCE_STR(__LINE__));           \
  } while (false)
