// The framework's font value: a face, size and style made into a
// drawing-layer font, with a text colour, a background colour and a
// background mode (1 paints the text background, anything else leaves it).
// One pointer to a shared record; copies share it, a change copies a shared
// record first (duplicating its font). Fonts are equal only when they share
// a record or a font handle with the same colours and mode. A font the
// drawing layer refuses leaves the previous one in place, silently.
#pragma once

#include <cstdint>

#include "ormund/core/CString.h"
#include "ormund/drawing/tools/CColor.h"
#include "platform/ui/gdi.h"

namespace Ormund {

struct CFontRecord;

// Style bits.
inline constexpr uint32_t kFontBold = 1;
inline constexpr uint32_t kFontItalic = 2;
inline constexpr uint32_t kFontUnderline = 4;
inline constexpr uint32_t kFontStrikeOut = 8;

// Background mode 1: the text background is painted.
inline constexpr int32_t kFontOpaque = 1;

// The character set of the stock system font, read once; 1 (default) when
// it cannot be read.
uint8_t GetDefaultCharSet();

class CFontSpec {
 public:
  // The stock system font.
  explicit CFontSpec(int32_t mode = 0);
  // The face may be a localisation key; black text on white.
  CFontSpec(const CString& face, int32_t size, uint32_t style, int32_t mode);
  CFontSpec(const CString& face, int32_t size, uint32_t style, CColor text, int32_t mode);
  CFontSpec(const CString& face, int32_t size, uint32_t style, CColor text, CColor back,
            int32_t mode);
  // The other's face and colours with a new size, style and mode.
  CFontSpec(const CFontSpec& other, int32_t size, uint32_t style, int32_t mode);
  // A duplicate of the font (a null handle keeps the stock system font);
  // a font that cannot be read or made again raises CSystemError.
  CFontSpec(platform::FontHandle font, int32_t mode);
  // A refused font raises CSystemError 14.
  CFontSpec(const platform::LogFont& logFont, int32_t mode);
  CFontSpec(const CFontSpec& other);
  CFontSpec& operator=(const CFontSpec& other);
  ~CFontSpec();

  // ---- Read back from the font: what the drawing layer made ----
  CString GetFaceName() const;
  int32_t GetSize() const;
  uint32_t GetStyle() const;
  // "Face (size, B.......)": one letter per style bit 1..128, '.' when clear.
  CString GetDescription() const;

  platform::FontHandle GetFontHandle() const;
  CColor GetTextColor() const;
  CColor GetBackColor() const;
  int32_t GetMode() const;
  platform::ColorRef GetTextGdiColor() const;
  platform::ColorRef GetBackGdiColor() const;
  platform::BackgroundMode GetGdiBackgroundMode() const;
  // The face as last given (localised), empty for copies and handles.
  CString GetStoredFaceName() const;
  bool SharesRecordWith(const CFontSpec& other) const { return fRecord == other.fRecord; }

  bool operator==(const CFontSpec& other) const;

  // ---- Changes ----
  void SetFace(const CString& face);
  void SetSize(int32_t size);
  void SetStyle(uint32_t style);
  // Makes the font anew from the three.
  void SetFaceSizeStyle(const CString& face, int32_t size, uint32_t style);
  void SetSizeStyleMode(int32_t size, uint32_t style, int32_t mode);
  void SetTextColor(CColor color);
  void SetBackColor(CColor color);
  void SetColors(CColor text, CColor back);
  void SetMode(int32_t mode);

  // Font, text colour, background colour (opaque fonts only) and mode into
  // a DC; nothing without one.
  void Select(platform::DcHandle dc) const;

 private:
  CFontRecord& Change();
  // Reads the logical font, lets `edit` change it and makes a new font;
  // the old one stays when either step fails (false).
  template <class Edit>
  bool Remake(Edit edit);

  CFontRecord* fRecord;
};

}  // namespace Ormund
