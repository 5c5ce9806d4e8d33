/*
 * Keeps one error code per thread and translates between errno values, these codes and message
 * texts. ErrorFromErrno maps an errno value to a listed code or wraps it with a marker bit, and
 * FormatSystemMessage undoes that wrapping to fetch the C library's text.
 */
#include "platform/syserror.h"

#include <cerrno>
#include <cstring>

namespace platform {

namespace {

// Changed only through SetLastError, so a code stays until the next set; look at it only after a
// call has reported failure.
thread_local uint32_t tLastError = 0;

struct Message {
  uint32_t code;
  const char16_t* text;
};

// Searched from top to bottom by code, so the order is free. A code defined in the header but
// absent here, such as kErrorAlreadyExists, has no text.
constexpr Message kMessages[] = {
    {kErrorFileNotFound, u"The system cannot find the file specified.\r\n"},
    {kErrorPathNotFound, u"The system cannot find the path specified.\r\n"},
    {kErrorAccessDenied, u"Access is denied.\r\n"},
    {kErrorInvalidHandle, u"The handle is invalid.\r\n"},
    {kErrorOutOfMemory,
     u"Not enough memory resources are available to complete this operation.\r\n"},
    {kErrorInvalidDrive, u"The system cannot find the drive specified.\r\n"},
    {kErrorSharingViolation,
     u"The process cannot access the file because it is being used by another process.\r\n"},
    {kErrorHandleEOF, u"Reached the end of the file.\r\n"},
    {kErrorInvalidParameter, u"The parameter is incorrect.\r\n"},
    {kErrorDiskFull, u"There is not enough space on the disk.\r\n"},
    {kErrorBusy, u"The requested resource is in use.\r\n"},
    {kErrorDirectory, u"The directory name is invalid.\r\n"},
    {kErrorInvalidData, u"The data is invalid.\r\n"},
    {kErrorResourceNameNotFound,
     u"The specified resource name cannot be found in the image file.\r\n"},
};

}  // namespace

uint32_t GetLastError() { return tLastError; }
void SetLastError(uint32_t code) { tLastError = code; }

uint32_t ErrorFromErrno(int e) {
  switch (e) {
    case 0:
      return kErrorSuccess;
    case ENOENT:
      return kErrorFileNotFound;
    case ENOTDIR:
      return kErrorPathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
      return kErrorAccessDenied;
    case ENOMEM:
      return kErrorOutOfMemory;
    case ENODEV:
    case ENXIO:
      return kErrorInvalidDrive;
    case EBUSY:
    case ETXTBSY:
      return kErrorSharingViolation;
    case ENOSPC:
    case EDQUOT:
      return kErrorDiskFull;
    default:
      // The bit keeps raw errno values apart from the listed codes: EIO is 5 on Linux and becomes
      // 0x20000005, not 5, which means access denied. A negative value gives the bare bit, for
      // which FormatSystemMessage has no text.
      return e > 0 ? (kErrnoCodeBit | static_cast<uint32_t>(e)) : kErrnoCodeBit;
  }
}

uint32_t SetLastErrorFromErrno(int e) {
  const uint32_t code = ErrorFromErrno(e);
  SetLastError(code);
  return code;
}

bool FormatSystemMessage(uint32_t code, std::u16string& text) {
  text.clear();
  for (const Message& m : kMessages) {
    if (m.code == code) {
      text = m.text;
      return true;
    }
  }
  // Only a wrapped errno value from 1 to 4095 passes, so 0x20000005 is looked up as 5.
  if ((code & kErrnoCodeBit) != 0 && (code & ~kErrnoCodeBit) != 0 &&
      (code & ~kErrnoCodeBit) < 4096) {
    char buffer[256];
    // This form of strerror_r returns the text's address, which need not be the buffer, so the
    // result must be read through the pointer.
    const char* s = strerror_r(static_cast<int>(code & ~kErrnoCodeBit), buffer, sizeof buffer);
    // The C library's messages are ASCII: copy them unit by unit.
    for (const char* p = s; *p; ++p)
      text.push_back(static_cast<char16_t>(static_cast<unsigned char>(*p)));
    text += u".\r\n";
    return true;
  }
  return false;
}

}  // namespace platform
