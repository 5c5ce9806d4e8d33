/*
 * Converts text between legacy code pages and UTF-16 through iconv. Both directions look up the
 * converter name, open a descriptor for the one call and let Run push the input through a fixed
 * buffer. Run reports where it stopped, which lets Utf16ToMultiByte put in a replacement text and
 * resume after the bad character. The system code page is a separate atomic setting that the
 * conversions do not consult; callers pass the page they want.
 */
#include "platform/codepage.h"

#include <iconv.h>
#include <atomic>
#include <bit>
#include <cerrno>
#include <cstring>

#include "base/utf.h"

namespace platform {

namespace {

std::atomic<uint32_t> gSystemCodePage{kCodePageWindowsLatin1};

// The byte order is spelled out because plain "UTF-16" lets iconv write or expect a byte order
// mark.
constexpr const char* kUtf16Native =
    std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE";

// Owns one iconv descriptor for the length of a conversion.
class Converter {
 public:
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Converter() {
    if (valid()) iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  // iconv_open signals failure with -1 cast to the handle type, not with null, so a null test
  // would miss it.
  bool valid() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
  iconv_t get() const { return cd_; }

 private:
  iconv_t cd_;
};

// Runs iconv over the whole input into `out`. Returns 0 on success or the
// errno of the first failure (EILSEQ, EINVAL); `consumed` tells how far the
// input was read.
int Run(iconv_t cd, const char* in, size_t inLen, std::string& out, size_t& consumed) {
  // iconv's signature wants a non-const pointer, though it only advances the pointer and does not
  // write to the input.
  char* src = const_cast<char*>(in);
  size_t srcLeft = inLen;
  char buf[1024];
  int err = 0;
  while (srcLeft > 0) {
    char* dst = buf;
    size_t dstLeft = sizeof buf;
    size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    out.append(buf, size_t(dst - buf));
    // E2BIG only means that buf is full: its bytes are already appended and the loop goes on with
    // the remaining input. Other errors end the run.
    if (r == size_t(-1) && errno != E2BIG) {
      err = errno;
      break;
    }
  }
  if (err == 0) {
    // Flush any shift state.
    char* dst = buf;
    size_t dstLeft = sizeof buf;
    iconv(cd, nullptr, nullptr, &dst, &dstLeft);
    out.append(buf, size_t(dst - buf));
  }
  // After an error iconv leaves src at the start of the offending sequence, so this is the offset
  // at which a caller can resume.
  consumed = inLen - srcLeft;
  return err;
}

}  // namespace

uint32_t SystemCodePage() { return gSystemCodePage.load(); }

void SetSystemCodePage(uint32_t codePage) { gSystemCodePage.store(codePage); }

const char* ConverterNameForCodePage(uint32_t codePage) {
  switch (codePage) {
    case kCodePageWindowsLatin1:
      return "CP1252";
    case kCodePageShiftJis:
      return "CP932";
    case kCodePageEucJp:
      return "EUC-JP";
    case kCodePageMacRoman:
      return "MACINTOSH";
    case kCodePageUtf8:
      return "UTF-8";
    default:
      return nullptr;
  }
}

bool IsValidCodePage(uint32_t codePage) {
  const char* name = ConverterNameForCodePage(codePage);
  if (!name) return false;
  // Opening a converter is the real test, since the host's iconv may lack an encoding that has a
  // name here.
  Converter cv(kUtf16Native, name);
  return cv.valid();
}

bool MultiByteToUtf16(uint32_t codePage, std::string_view bytes, std::u16string& out) {
  out.clear();
  const char* name = ConverterNameForCodePage(codePage);
  if (!name) return false;
  // Tested after the name, so an unknown code page fails even for empty input.
  if (bytes.empty()) return true;
  Converter cv(kUtf16Native, name);
  if (!cv.valid()) return false;
  std::string raw;
  size_t consumed = 0;
  if (Run(cv.get(), bytes.data(), bytes.size(), raw, consumed) != 0) return false;
  out.resize(raw.size() / 2);
  std::memcpy(out.data(), raw.data(), out.size() * 2);
  return true;
}

bool Utf16ToMultiByte(uint32_t codePage, std::u16string_view text, std::string& out,
                      const char* defaultChar, bool* usedDefault) {
  out.clear();
  if (usedDefault) *usedDefault = false;
  const char* name = ConverterNameForCodePage(codePage);
  if (!name) return false;
  if (text.empty()) return true;
  Converter cv(name, kUtf16Native);
  if (!cv.valid()) return false;

  const char* in = reinterpret_cast<const char*>(text.data());
  size_t inLen = text.size() * 2;
  // Each pass converts up to the next failure, then replaces one character. For "a", U+0416, "b"
  // to 1252 with "?", the first Run writes "a" and consumes 2 bytes, "?" is added, and the second
  // Run writes "b", giving "a?b".
  while (inLen > 0) {
    size_t consumed = 0;
    int err = Run(cv.get(), in, inLen, out, consumed);
    if (err == 0) return true;
    if (!defaultChar) {
      // Run has already appended the part before the failure; it is dropped so that a failed call
      // leaves no partial text.
      out.clear();
      return false;
    }
    // Skip the unmappable character (a surrogate pair counts as one).
    in += consumed;
    inLen -= consumed;
    size_t skip = 2;
    if (inLen >= 4) {
      char16_t units[2];
      std::memcpy(units, in, 4);
      if (base::DecodeUtf16(units, 2).length == 2) skip = 4;
    }
    if (skip > inLen) skip = inLen;
    in += skip;
    inLen -= skip;
    out += defaultChar;
    if (usedDefault) *usedDefault = true;
    // Puts the descriptor back into its initial state, so the failed run does not influence the
    // next one.
    iconv(cv.get(), nullptr, nullptr, nullptr, nullptr);
  }
  return true;
}

}  // namespace platform
