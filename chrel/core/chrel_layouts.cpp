/*
 * Answers questions about pixel layouts from one constant table and two computed code families,
 * and uses the answers to resolve and move buffer descriptions. A pixel-size lookup tries the
 * table first, then the n-channel codes, then the colour records, so the listed "3clr" and "CS01"
 * are settled by their entries. Codes that fit nothing are reported by -1, 0, an empty set of
 * forms or the code itself. Exceptions come only from resolving a description without a usable
 * layout and from the plane alignment check.
 */
#include "chrel/core/chrel_layouts.h"

#include <algorithm>
#include <cstddef>

#include "chrel/core/chrel_status.h"

namespace chrel {

namespace {

struct LayoutEntry {
  uint32_t code;
  int32_t size;
  uint32_t base;  // 0: the layout is its own base
};

// The n-channel families are computed below; everything else is listed.
constexpr LayoutEntry kLayouts[] = {
    {ChrelFourCC("null"), 0, 0},
    {ChrelFourCC("g8k0"), 1, 0},
    {ChrelFourCC("g8w0"), 1, ChrelFourCC("g8k0")},
    {ChrelFourCC("gfk0"), 4, 0},
    {ChrelFourCC("G15K"), 2, 0},
    {ChrelFourCC("rgb "), 3, ChrelFourCC("prgb")},
    {ChrelFourCC("prgb"), 4, 0},
    {ChrelFourCC("PRGB"), 8, 0},
    {ChrelFourCC("XRGB"), 8, ChrelFourCC("PRGB")},
    {ChrelFourCC("fRGB"), 16, 0},
    {ChrelFourCC("abc "), 3, ChrelFourCC("pabc")},
    {ChrelFourCC("3clr"), 3, ChrelFourCC("pabc")},
    {ChrelFourCC("pabc"), 4, 0},
    {ChrelFourCC("pABC"), 8, 0},
    {ChrelFourCC("3CLR"), 6, 0},
    {ChrelFourCC("lab "), 3, ChrelFourCC("plab")},
    {ChrelFourCC("plab"), 4, 0},
    {ChrelFourCC("PLAB"), 8, 0},
    {ChrelFourCC("PXYZ"), 8, 0},
    {ChrelFourCC("fXYZ"), 16, 0},
    {ChrelFourCC("cmyk"), 4, 0},
    {ChrelFourCC("cmyw"), 4, ChrelFourCC("cmyk")},
    {ChrelFourCC("CMYK"), 8, 0},
    {ChrelFourCC("abcd"), 4, 0},
    {ChrelFourCC("ABCD"), 8, 0},
    {ChrelFourCC("CS01"), 8, ChrelFourCC("G15K")},
    {ChrelFourCC("CS02"), 8, ChrelFourCC("PRGB")},
    {ChrelFourCC("CS03"), 8, ChrelFourCC("CMYK")},
    {ChrelFourCC("CS04"), 8, ChrelFourCC("PLAB")},
    {ChrelFourCC("CS05"), 8, ChrelFourCC("PLAB")},
    {ChrelFourCC("CS06"), 8, ChrelFourCC("PXYZ")},
    {ChrelFourCC("CS07"), 8, ChrelFourCC("pABC")},
    {ChrelFourCC("CS08"), 8, ChrelFourCC("ABCD")},
};

// The hexadecimal digit of an n-channel code, 0 for none.
int DigitValue(uint32_t c) {
  if (c >= '0' && c <= '9') return int(c - '0');
  if (c >= 'A' && c <= 'F') return int(c - 'A' + 10);
  // Must differ from 0, which is the value of the digit '0'; callers reject it by a lower bound.
  // Lower-case letters end here too.
  return -1;
}

// "2clr" (8-bit) or "2CLR" (15-bit) and their kin: channel count and width.
bool NChannelCode(uint32_t code, int& channels, bool& wide) {
  const int n = DigitValue(code >> 24);
  const uint32_t rest = code & 0xFFFFFF;
  // This also drops the -1 of a non-digit. The family starts at two channels, so "1CLR" is
  // refused.
  if (n < 2) return false;
  if (rest == (ChrelFourCC("0clr") & 0xFFFFFF))
    wide = false;
  else if (rest == (ChrelFourCC("0CLR") & 0xFFFFFF))
    wide = true;
  else
    return false;
  // Set only on success, so callers must not read the outputs after a false result.
  channels = n;
  return true;
}

// "CS09" to "CS13": colour records of 5 to 15 8-bit channels.
int ColourRecordChannels(uint32_t code) {
  if ((code >> 16) != (ChrelFourCC("CS00") >> 16)) return 0;
  const int hi = DigitValue((code >> 8) & 0xFF);
  const int lo = DigitValue(code & 0xFF);
  if (hi < 0 || lo < 0 || hi > 1) return 0;
  // "CS09" gives 0 * 16 + 9 = 9 and so 5 channels; "CS13" gives 1 * 16 + 3 = 19 and so 15. The
  // codes run through "CS0A" to "CS0F" between them.
  const int index = hi * 16 + lo;  // hexadecimal: CS09 = 9, CS13 = 19
  return index >= 9 && index <= 19 ? index - 4 : 0;
}

uint32_t NChannel8Code(int n) {
  // Expects 2 to 15: 5 gives "5clr" and 12 gives "Cclr".
  const uint32_t digit = n < 10 ? uint32_t('0' + n) : uint32_t('A' + n - 10);
  return (digit << 24) | (ChrelFourCC("0clr") & 0xFFFFFF);
}

const LayoutEntry* FindListed(uint32_t code) {
  for (const auto& e : kLayouts)
    if (e.code == code) return &e;
  return nullptr;
}

}  // namespace

int32_t ChrelSpaceChannelCount(int32_t space) {
  const uint32_t code = uint32_t(space);
  switch (code) {
    case ChrelFourCC("GRAY"):
      return 1;
    case ChrelFourCC("RGB "):
    case ChrelFourCC("Lab "):
    case ChrelFourCC("XYZ "):
    case ChrelFourCC("YCbr"):
      return 3;
    case ChrelFourCC("CMYK"):
      return 4;
    default:
      break;
  }
  int n;
  bool wide;
  // Only the upper-case codes are space signatures: "5CLR" gives 5, while "5clr" is a pixel layout
  // and gives 0.
  if (NChannelCode(code, n, wide) && wide) return n;
  return 0;
}

int32_t ChrelLayoutPixelSize(uint32_t layout) {
  if (const LayoutEntry* e = FindListed(layout)) return e->size;
  int n;
  bool wide;
  // "5clr" takes 5 bytes and "5CLR" 10, two for each channel.
  if (NChannelCode(layout, n, wide)) return wide ? 2 * n : n;
  // Records are padded to 8 or 16 bytes: "CS0C" has 8 channels in 8 bytes, "CS0D" has 9 in 16.
  if (const int m = ColourRecordChannels(layout)) return m <= 8 ? 8 : 16;
  return -1;
}

uint32_t ChrelWorkingLayout(uint32_t layout) {
  if (const LayoutEntry* e = FindListed(layout))
    return e->base ? e->base : layout;
  // "CS09" is worked on as "5clr". The n-channel codes need no case here, since they are their own
  // base and fall through to the return below.
  if (const int m = ColourRecordChannels(layout)) return NChannel8Code(m);
  return layout;
}

bool ChrelLayoutAligned(uint32_t layout, const void* address) {
  const uintptr_t a = reinterpret_cast<uintptr_t>(address);
  const int32_t size = ChrelLayoutPixelSize(layout);
  // The size test keeps out codes such as "CS00", which share the prefix but are no layout.
  const bool colourRecord =
      (layout >> 16) == (ChrelFourCC("CS00") >> 16) && size > 0;
  // Decided before the switch, which would hold these 8 and 16 byte records to a multiple of their
  // full size.
  if (colourRecord) return a % 4 == 0;
  switch (size) {
    case 2:
    case 6:
      return a % 2 == 0;
    case 4:
    case 8:
    case 16:
      return a % size_t(size) == 0;
    default:
      return true;
  }
}

ChrelSpaceForms ChrelSpaceLayoutForms(uint32_t space) {
  switch (space) {
    case ChrelFourCC("GRAY"):
      return {ChrelFourCC("G15K"), ChrelFourCC("g8k0"), ChrelFourCC("gfk0")};
    case ChrelFourCC("RGB "):
      return {ChrelFourCC("PRGB"), ChrelFourCC("prgb"), ChrelFourCC("fRGB")};
    case ChrelFourCC("Lab "):
      return {ChrelFourCC("PLAB"), ChrelFourCC("plab"), 0};
    case ChrelFourCC("XYZ "):
      return {ChrelFourCC("PXYZ"), 0, ChrelFourCC("fXYZ")};
    case ChrelFourCC("CMYK"):
      return {ChrelFourCC("CMYK"), ChrelFourCC("cmyk"), 0};
    case ChrelFourCC("3CLR"):
    case ChrelFourCC("YCbr"):
      return {ChrelFourCC("pABC"), ChrelFourCC("pabc"), 0};
    case ChrelFourCC("4CLR"):
      return {ChrelFourCC("ABCD"), ChrelFourCC("abcd"), 0};
    default:
      break;
  }
  int n;
  bool wide;
  // Spaces of 3 and 4 channels have forms of their own above. Here "5CLR" is its own 16-bit form,
  // with "5clr" for 8 bits and no float form.
  if (NChannelCode(space, n, wide) && wide && n != 3 && n != 4)
    return {space, NChannel8Code(n), 0};
  return {};
}

uint32_t ChrelBufferDesc::Layout(const ChrelBufferDesc& d) {
  if (d.layout != 0) return d.layout;
  const uint32_t space = uint32_t(d.space);
  // A wholly empty description stands for the "null" layout, whose pixels take 0 bytes.
  if (space == 0 && d.channelCount == 0) return ChrelFourCC("null");
  const int32_t channels = ChrelSpaceChannelCount(d.space);
  // The count must agree with the space: "RGB " with 4 channels is refused, even if the fourth is
  // only padding.
  if (channels == 0 || d.channelCount != channels)
    ThrowChrelException(kChrelUnsupportedLayout);
  const ChrelSpaceForms forms = ChrelSpaceLayoutForms(space);
  uint32_t layout = 0;
  switch (d.bytesPerChannel) {
    case 1:
      // XYZ has no 8-bit form: its bytes are read as words.
      layout = space == ChrelFourCC("XYZ ") ? forms.form16 : forms.form8;
      break;
    case 2:
      layout = forms.form16;
      break;
    case 4:
      // Lab has no float form, so its 4-byte samples resolve to "PLAB". For XYZ the flag chooses
      // between "PXYZ" and "fXYZ".
      if (space == ChrelFourCC("Lab "))
        layout = forms.form16;
      else if (space == ChrelFourCC("XYZ "))
        layout = (d.flags & kXYZAsWords) ? forms.form16 : forms.formFloat;
      else
        layout = forms.formFloat;
      break;
    default:
      break;
  }
  // Reached for a sample width other than 1, 2 or 4, and for a form the space lacks, such as
  // 4-byte "CMYK".
  if (layout == 0) ThrowChrelException(kChrelUnsupportedLayout);
  return layout;
}

void ChrelBufferDesc::Offset(ChrelBufferDesc& target, const ChrelBufferDesc& d,
                             int32_t row, int32_t column, int32_t rowWidth) {
  target.layout = d.layout;
  // The origin moves with the data, so position-dependent evaluators see the same place. Each
  // source field is read no later than its target is written, so `target` may be `d` itself.
  target.originRow = d.originRow + row;
  target.originColumn = d.originColumn + column;
  if (d.layout != 0) {
    // An unknown layout has size -1, which is raised to 0 so that the pointer stays put.
    const int64_t size = std::max<int32_t>(ChrelLayoutPixelSize(d.layout), 0);
    // With "PRGB", row 2, column 3 and rows of 100 pixels this is 203 pixels, or 1624 bytes. The
    // 64-bit product keeps large images from overflowing.
    const int64_t pixels = int64_t(column) + int64_t(row) * rowWidth;
    target.channels[0].base = static_cast<uint8_t*>(d.channels[0].base) +
                              static_cast<ptrdiff_t>(size * pixels);
    // The planar fields of `target` are not touched here, since a non-zero layout makes them
    // irrelevant to resolving it.
    return;
  }
  target.space = d.space;
  target.channelCount = d.channelCount;
  target.bytesPerChannel = d.bytesPerChannel;
  target.flags = d.flags;
  // Keeps the loop inside the channel array whatever count the client gave; channels past the
  // count are left as they were in `target`.
  const int count = std::clamp(d.channelCount, 0, kChrelMaxBufferChannels);
  for (int k = 0; k < count; ++k) {
    const ChrelChannelDesc& c = d.channels[k];
    ChrelChannelDesc& t = target.channels[k];
    t = c;
    // Rows come from each channel's own steps, so `rowWidth` plays no part. The steps are signed,
    // so a negative row step walks a bottom-up image.
    t.base = static_cast<uint8_t*>(c.base) +
             static_cast<ptrdiff_t>(int64_t(row) * c.rowStep +
                                    int64_t(column) * c.columnStep);
  }
}

ChrelBufferDesc ChrelBufferDesc::Interleaved(uint32_t layout, void* data,
                                             int32_t originRow,
                                             int32_t originColumn) {
  ChrelBufferDesc d;
  d.layout = layout;
  d.originRow = originRow;
  d.originColumn = originColumn;
  d.channels[0].base = data;
  return d;
}

void ChrelCheckPlanarAlignment(const ChrelBufferDesc& d) {
  if (d.bytesPerChannel < 2) return;
  // These codes serve only for their pixel sizes of 2, 4 and 8 bytes, which make
  // ChrelLayoutAligned test for that multiple. Widths other than 2 and 4 are held to 8.
  const uint32_t like = d.bytesPerChannel == 2   ? ChrelFourCC("G15K")
                        : d.bytesPerChannel == 4 ? ChrelFourCC("cmyk")
                                                 : ChrelFourCC("CMYK");
  const int count = std::clamp(d.channelCount, 0, kChrelMaxBufferChannels);
  // Only the bases are tested, not the row and column steps.
  for (int k = 0; k < count; ++k)
    if (!ChrelLayoutAligned(like, d.channels[k].base))
      ThrowChrelException(kChrelMisalignedPlane);
}

}  // namespace chrel
