/*
 * Reads TrueType fonts from a byte buffer the face keeps, and answers character, advance and
 * outline queries straight from those bytes. Load reads a file and hands it to Parse, which runs
 * ReadTables and then ReadCmap; a face is returned only if both accept the font. Those two check
 * table positions and counts once, and the later lookups lean on those checks, testing just what
 * was left open. Outline walks a glyph through AddGlyph, which goes to AddSimple for points or to
 * AddComposite, which calls AddGlyph again for each part.
 */
#include "platform/ui/truetype.h"

#include <algorithm>
#include <cstdio>

namespace platform::truetype {

namespace {

// 64 MiB. The cap also means that any offset found to lie inside the file fits in 32 bits.
constexpr uint64_t kMaxFileBytes = uint64_t(64) << 20;
// Composite glyphs nest and repeat their parts; these bound what a hostile
// font can make one glyph cost.
constexpr int kMaxCompositeDepth = 8;
// Counted over the whole outline, all parts of a composite together.
constexpr size_t kMaxOutlinePoints = 1 << 16;
// Depth alone does not bound the work, since each level may name many parts; this counts every
// glyph visited in one Outline call.
constexpr uint32_t kMaxGlyphReads = 4096;

// Values in the file are big-endian and may sit at odd addresses, so they are put together byte by
// byte.
uint16_t U16(const uint8_t* p) { return uint16_t((p[0] << 8) | p[1]); }
int16_t S16(const uint8_t* p) { return int16_t(U16(p)); }
uint32_t U32(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

// Takes four letters and the terminator, and packs them as U32 reads them from the file: "head"
// gives 0x68656164.
uint32_t Tag(const char (&t)[5]) {
  return (uint32_t(uint8_t(t[0])) << 24) | (uint32_t(uint8_t(t[1])) << 16) |
         (uint32_t(uint8_t(t[2])) << 8) | uint8_t(t[3]);
}

bool Fail(std::string& error, const char* why) {
  error = why;
  return false;
}

}  // namespace

// Takes over the bytes, as the spans found by ReadTables are offsets into them. The error string
// may be null and is written only on failure.
std::shared_ptr<const Face> Face::Parse(std::vector<uint8_t> bytes, std::string* error) {
  std::string why;
  std::shared_ptr<Face> face(new Face());
  face->bytes_ = std::move(bytes);
  if (face->bytes_.size() > kMaxFileBytes) {
    why = "font file too large";
  } else if (face->ReadTables(why)) {
    return face;
  }
  if (error) *error = why;
  return nullptr;
}

std::shared_ptr<const Face> Face::Load(const std::string& path, std::string* error) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    if (error) *error = "cannot open " + path;
    return nullptr;
  }
  std::vector<uint8_t> bytes;
  uint8_t chunk[65536];
  size_t n;
  bool tooLarge = false;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) {
    // Tested before the append, so the buffer never grows past the cap however long the file is.
    if (bytes.size() + n > kMaxFileBytes) {
      tooLarge = true;
      break;
    }
    bytes.insert(bytes.end(), chunk, chunk + n);
  }
  std::fclose(f);
  if (tooLarge) {
    if (error) *error = "font file too large";
    return nullptr;
  }
  return Parse(std::move(bytes), error);
}

// The order of the checks matters: head gives the loca entry size and maxp the glyph count, and
// both are needed before hhea, hmtx and loca can be judged.
bool Face::ReadTables(std::string& error) {
  const uint8_t* b = bytes_.data();
  const uint64_t size = bytes_.size();
  if (size < 12) return Fail(error, "no table directory");
  const uint32_t version = U32(b);
  if (version != 0x00010000 && version != Tag("true"))
    return Fail(error, "not a TrueType outline font");
  const uint32_t tableCount = U16(b + 4);
  // A 12-byte header and 16 bytes per record: ten tables need 172 bytes.
  if (12 + uint64_t(tableCount) * 16 > size) return Fail(error, "table directory past the end");

  Span head, hhea, maxp, os2, post, cmap;
  bool haveHead = false, haveHhea = false, haveMaxp = false, haveCmap = false;
  bool haveLoca = false, haveGlyf = false, haveHmtx = false;
  for (uint32_t i = 0; i < tableCount; ++i) {
    const uint8_t* rec = b + 12 + i * 16;
    const uint32_t tag = U32(rec);
    const Span s{U32(rec + 8), U32(rec + 12)};
    // Summed in 64 bits, as two large 32-bit values would wrap and seem to fit.
    if (uint64_t(s.offset) + s.length > size) {
      // Only the tables we read must lie inside; others are never touched.
      if (tag == Tag("head") || tag == Tag("hhea") || tag == Tag("maxp") || tag == Tag("cmap") ||
          tag == Tag("loca") || tag == Tag("glyf") || tag == Tag("hmtx") || tag == Tag("OS/2") ||
          tag == Tag("post"))
        return Fail(error, "table past the end of the file");
      continue;
    }
    // If a tag appears twice, the later record wins.
    if (tag == Tag("head")) head = s, haveHead = true;
    if (tag == Tag("hhea")) hhea = s, haveHhea = true;
    if (tag == Tag("maxp")) maxp = s, haveMaxp = true;
    if (tag == Tag("cmap")) cmap = s, haveCmap = true;
    if (tag == Tag("loca")) loca_ = s, haveLoca = true;
    if (tag == Tag("glyf")) glyf_ = s, haveGlyf = true;
    if (tag == Tag("hmtx")) hmtx_ = s, haveHmtx = true;
    if (tag == Tag("OS/2")) os2 = s, metrics_.hasOs2 = true;
    if (tag == Tag("post")) post = s;
  }
  if (!haveHead || !haveHhea || !haveMaxp || !haveCmap || !haveLoca || !haveGlyf || !haveHmtx)
    return Fail(error, "a required table is missing");

  // head
  if (head.length < 54) return Fail(error, "head too short");
  const uint8_t* h = b + head.offset;
  if (U32(h + 12) != 0x5F0F3CF5) return Fail(error, "head magic number wrong");
  metrics_.unitsPerEm = U16(h + 18);
  if (metrics_.unitsPerEm < 16 || metrics_.unitsPerEm > 16384)
    return Fail(error, "units per em out of range");
  metrics_.xMin = S16(h + 36);
  metrics_.yMin = S16(h + 38);
  metrics_.xMax = S16(h + 40);
  metrics_.yMax = S16(h + 42);
  const int16_t locaFormat = S16(h + 50);
  if (locaFormat != 0 && locaFormat != 1) return Fail(error, "unknown loca format");
  longLoca_ = locaFormat == 1;

  // maxp
  if (maxp.length < 6) return Fail(error, "maxp too short");
  glyphCount_ = U16(b + maxp.offset + 4);
  if (glyphCount_ == 0) return Fail(error, "no glyphs");

  // hhea and hmtx
  if (hhea.length < 36) return Fail(error, "hhea too short");
  const uint8_t* hh = b + hhea.offset;
  metrics_.ascender = S16(hh + 4);
  metrics_.descender = S16(hh + 6);
  metrics_.lineGap = S16(hh + 8);
  metrics_.advanceWidthMax = U16(hh + 10);
  hMetricCount_ = U16(hh + 34);
  if (hMetricCount_ == 0 || hMetricCount_ > glyphCount_)
    return Fail(error, "horizontal metric count out of range");
  // Glyphs with full metrics take 4 bytes each and the rest 2: three metrics for five glyphs need
  // 12 + 4 = 16 bytes.
  if (uint64_t(hMetricCount_) * 4 + uint64_t(glyphCount_ - hMetricCount_) * 2 > hmtx_.length)
    return Fail(error, "hmtx too short");

  // loca: every glyph's span must lie within glyf, in order.
  const uint64_t entry = longLoca_ ? 4 : 2;
  // One entry more than there are glyphs, as a glyph ends where the next one starts.
  if ((uint64_t(glyphCount_) + 1) * entry > loca_.length) return Fail(error, "loca too short");
  uint32_t previous = 0;
  for (uint32_t g = 0; g <= glyphCount_; ++g) {
    const uint32_t at = GlyphOffset(g);
    // Rising offsets keep the unsigned end - start in AddGlyph from wrapping, and the upper bound
    // keeps each glyph's data inside glyf.
    if (at < previous || at > glyf_.length) return Fail(error, "loca offsets out of order");
    previous = at;
  }

  // OS/2 (optional): version 0 holds the fields up to usWinDescent.
  if (metrics_.hasOs2) {
    // A table too short for these fields counts as absent instead of failing the font.
    if (os2.length < 78) {
      metrics_.hasOs2 = false;
    } else {
      const uint8_t* o = b + os2.offset;
      metrics_.xAvgCharWidth = S16(o + 2);
      metrics_.weightClass = U16(o + 4);
      metrics_.strikeoutSize = S16(o + 26);
      metrics_.strikeoutPosition = S16(o + 28);
      metrics_.firstChar = U16(o + 64);
      metrics_.lastChar = U16(o + 66);
      metrics_.typoAscender = S16(o + 68);
      metrics_.typoDescender = S16(o + 70);
      metrics_.typoLineGap = S16(o + 72);
      metrics_.winAscent = U16(o + 74);
      metrics_.winDescent = U16(o + 76);
    }
  }
  if (post.length >= 12) {
    metrics_.underlinePosition = S16(b + post.offset + 8);
    metrics_.underlineThickness = S16(b + post.offset + 10);
  }
  return ReadCmap(cmap, error);
}

// Picks one subtable and records it in cmap_ and cmapFormat_ for GlyphIndex. Records that are
// malformed or of another format are passed over, so one bad record does not fail a font that has
// a good one.
bool Face::ReadCmap(Span cmap, std::string& error) {
  const uint8_t* b = bytes_.data();
  if (cmap.length < 4) return Fail(error, "cmap too short");
  const uint32_t count = U16(b + cmap.offset + 2);
  if (4 + uint64_t(count) * 8 > cmap.length) return Fail(error, "cmap records past its end");
  // Preference: full Unicode (format 12) over the basic plane (format 4);
  // Windows encodings over Unicode-platform ones.
  int bestRank = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* rec = b + cmap.offset + 4 + i * 8;
    const uint16_t platformId = U16(rec), encoding = U16(rec + 2);
    const uint32_t offset = U32(rec + 4);
    // Eight bytes reach the length field of both formats: bytes 2 and 3 in format 4, 4 to 7 in
    // format 12.
    if (uint64_t(offset) + 8 > cmap.length) continue;
    const uint8_t* sub = b + cmap.offset + offset;
    const uint16_t format = U16(sub);
    uint64_t length = 0;
    if (format == 4)
      length = U16(sub + 2);
    else if (format == 12)
      length = U32(sub + 4);
    else
      continue;
    const bool unicode = platformId == 0 || (platformId == 3 && (encoding == 1 || encoding == 10));
    // The subtraction cannot wrap, as the offset was just found to lie inside cmap.
    if (!unicode || length > cmap.length - offset) continue;
    // Ranks run from 2 to 5: format 12 gives 5 on platform 3 and 4 on platform 0, format 4 gives 3
    // and 2. Between equals the first record stays.
    const int rank = (format == 12 ? 4 : 2) + (platformId == 3 ? 1 : 0);
    if (rank <= bestRank) continue;
    // Check the subtable's own counts before choosing it.
    if (format == 4) {
      if (length < 14) continue;
      const uint32_t segX2 = U16(sub + 6);
      // segX2 is twice the segment count, so also the byte size of each of the four arrays; 16
      // covers the 14-byte header and the two bytes between ends and starts. Three segments need
      // 16 + 24 = 40 bytes.
      if (segX2 == 0 || segX2 % 2 != 0 || 16 + uint64_t(segX2) * 4 > length) continue;
      if (U16(sub + 14 + segX2 - 2) != 0xFFFF) continue;  // the last segment must end the plane
    } else {
      if (length < 16) continue;
      const uint64_t groups = U32(sub + 12);
      // Each group takes 12 bytes: first character, last character, first glyph. Format12 reads
      // them with no further bounds check.
      if (16 + groups * 12 > length) continue;
    }
    bestRank = rank;
    // Kept relative to the file, not to cmap, so the lookups add it directly to the buffer's
    // start.
    cmap_ = Span{cmap.offset + offset, uint32_t(length)};
    cmapFormat_ = format;
  }
  if (bestRank == 0) return Fail(error, "no usable Unicode character map");
  return true;
}

// Glyph 0 stands for a missing character, and an index past the glyph count is turned into it too.
uint32_t Face::GlyphIndex(char32_t cp) const {
  const uint32_t g = cmapFormat_ == 12 ? Format12(cp) : Format4(cp);
  return g < glyphCount_ ? g : 0;
}

uint32_t Face::Format4(char32_t cp) const {
  if (cp > 0xFFFF) return 0;
  const uint8_t* sub = bytes_.data() + cmap_.offset;
  const uint32_t segX2 = U16(sub + 6);
  const uint32_t segs = segX2 / 2;
  const uint8_t* ends = sub + 14;
  // The extra 2 skips the padding word between the two arrays.
  const uint8_t* starts = ends + segX2 + 2;
  const uint8_t* deltas = starts + segX2;
  const uint8_t* ranges = deltas + segX2;
  // The first segment whose end is at or past the character.
  uint32_t lo = 0, hi = segs;
  // Halving works only on end codes in rising order, which the format requires.
  while (lo < hi) {
    const uint32_t mid = (lo + hi) / 2;
    if (U16(ends + mid * 2) < cp)
      lo = mid + 1;
    else
      hi = mid;
  }
  if (lo >= segs) return 0;
  const uint32_t start = U16(starts + lo * 2);
  if (cp < start) return 0;
  const uint16_t delta = U16(deltas + lo * 2);
  const uint32_t rangeOffset = U16(ranges + lo * 2);
  // The sum is meant to wrap at 16 bits: character 0x41 with delta 0xFFC3 gives 0x10004, cut to
  // glyph 4.
  if (rangeOffset == 0) return uint16_t(cp + delta);
  // The offset counts from the range offset's own place in the table.
  const uint64_t at = uint64_t(ranges - sub) + lo * 2 + rangeOffset + (cp - start) * 2;
  // ReadCmap does not look at range offsets, so this read is checked here. With three segments the
  // range offsets start at byte 34; segment 1 with offset 4 and the third character of its range
  // gives 34 + 2 + 4 + 4 = 44.
  if (at + 2 > cmap_.length) return 0;
  const uint16_t g = U16(sub + at);
  // A stored 0 means no glyph and must not have the delta added.
  return g ? uint16_t(g + delta) : 0;
}

uint32_t Face::Format12(char32_t cp) const {
  const uint8_t* sub = bytes_.data() + cmap_.offset;
  const uint32_t groups = U32(sub + 12);
  // Finds the first group whose last character is at or past cp; a gap between groups is caught
  // below by comparing with its start.
  uint32_t lo = 0, hi = groups;
  while (lo < hi) {
    const uint32_t mid = lo + (hi - lo) / 2;
    const uint8_t* g = sub + 16 + uint64_t(mid) * 12;
    if (U32(g + 4) < cp) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  if (lo >= groups) return 0;
  const uint8_t* g = sub + 16 + uint64_t(lo) * 12;
  const uint32_t start = U32(g), end = U32(g + 4);
  if (cp < start || cp > end) return 0;
  // Added in 64 bits so that a large first glyph cannot wrap round to a small, valid-looking
  // index.
  const uint64_t glyph = uint64_t(U32(g + 8)) + (cp - start);
  return glyph < glyphCount_ ? uint32_t(glyph) : 0;
}

uint16_t Face::AdvanceWidth(uint32_t glyph) const {
  if (glyph >= glyphCount_) glyph = 0;
  // Glyphs past the last full metric share its advance: with three metrics, glyph 7 reads entry 2.
  // ReadTables refuses a count of 0, so the subtraction holds.
  const uint32_t i = std::min(glyph, hMetricCount_ - 1);
  return U16(bytes_.data() + hmtx_.offset + i * 4);
}

// Also called with glyph equal to glyphCount_, for the end of the last glyph. The short format
// stores half the offset: 150 means byte 300 of glyf.
uint32_t Face::GlyphOffset(uint32_t glyph) const {
  const uint8_t* p = bytes_.data() + loca_.offset;
  return longLoca_ ? U32(p + glyph * 4) : uint32_t(U16(p + glyph * 2)) * 2;
}

// Starts each call with a fresh read budget and clears out on failure, so a caller never sees the
// parts added before the one that failed.
bool Face::Outline(uint32_t glyph, GlyphOutline& out) const {
  out = GlyphOutline{};
  const float identity[6] = {1, 0, 0, 1, 0, 0};
  uint32_t budget = kMaxGlyphReads;
  if (!AddGlyph(glyph, identity, 0, budget, out)) {
    out = GlyphOutline{};
    return false;
  }
  return true;
}

// The matrix maps x to m[0]x + m[2]y + m[4] and y to m[1]x + m[3]y + m[5]. The budget is passed by
// reference, so sibling parts draw on the same count, while depth stops a glyph that contains
// itself.
bool Face::AddGlyph(uint32_t glyph, const float m[6], int depth, uint32_t& budget,
                    GlyphOutline& out) const {
  if (glyph >= glyphCount_ || depth > kMaxCompositeDepth || budget == 0) return false;
  --budget;
  const uint32_t start = GlyphOffset(glyph), end = GlyphOffset(glyph + 1);
  if (start == end) return true;  // no outline: a space
  const Span data{glyf_.offset + start, end - start};
  // The header is ten bytes: the contour count and four bounding box words, which are not used
  // here.
  if (data.length < 10) return false;
  const int16_t contours = S16(bytes_.data() + data.offset);
  if (contours >= 0) return AddSimple(data, contours, m, out);
  return AddComposite(data, m, depth, budget, out);
}

// Reads contour ends, flags and coordinates in file order, as each section's place depends on the
// size of those before it. Points are appended only after all of it has been read, so a failure
// here leaves out unchanged.
bool Face::AddSimple(Span data, int16_t contours, const float m[6], GlyphOutline& out) const {
  const uint8_t* p = bytes_.data() + data.offset;
  const uint8_t* end = p + data.length;
  const uint8_t* q = p + 10;
  if (contours == 0) return true;
  // Room for the end points and for the instruction length after them.
  if (end - q < ptrdiff_t(contours) * 2 + 2) return false;
  std::vector<uint32_t> ends(static_cast<size_t>(contours));
  uint32_t last = 0;
  for (int16_t c = 0; c < contours; ++c) {
    // The file stores each contour's last point; adding 1 makes it one past the end, so stored 3
    // and 7 become 4 and 8, and the last is the point count.
    const uint32_t e = uint32_t(U16(q + c * 2)) + 1;
    if (e <= last && c > 0) return false;  // contour ends must rise
    ends[size_t(c)] = last = e;
  }
  const uint32_t pointCount = last;
  // Comes before the per-point arrays are allocated, so their size is bounded as well.
  if (out.points.size() + pointCount > kMaxOutlinePoints) return false;
  q += contours * 2;
  const uint32_t instructions = U16(q);
  q += 2;
  if (uint64_t(end - q) < instructions) return false;
  q += instructions;

  // Flags, with repeats.
  std::vector<uint8_t> flags(pointCount);
  for (uint32_t i = 0; i < pointCount;) {
    if (q >= end) return false;
    const uint8_t f = *q++;
    flags[i++] = f;
    if (f & 0x08) {
      if (q >= end) return false;
      // The count is of further copies: a flag with repeat 3 covers four points.
      const uint32_t repeat = *q++;
      if (repeat > pointCount - i) return false;
      for (uint32_t r = 0; r < repeat; ++r) flags[i++] = f;
    }
  }
  // Coordinates: x then y, each a byte with a sign flag, a repeat of the
  // previous value, or a signed word.
  std::vector<int32_t> xs(pointCount), ys(pointCount);
  for (int axis = 0; axis < 2; ++axis) {
    const uint8_t shortBit = axis == 0 ? 0x02 : 0x04;
    const uint8_t sameBit = axis == 0 ? 0x10 : 0x20;
    std::vector<int32_t>& v = axis == 0 ? xs : ys;
    // Coordinates are stored as steps from the previous point, so the value carries over and a
    // point with no bytes of its own repeats it.
    int32_t value = 0;
    for (uint32_t i = 0; i < pointCount; ++i) {
      const uint8_t f = flags[i];
      if (f & shortBit) {
        if (q >= end) return false;
        // For a one-byte step the same bit is the sign, set for plus: on x, flags 0x12 with byte 5
        // add 5, and 0x02 with byte 5 subtract 5.
        value += (f & sameBit) ? *q : -int32_t(*q);
        ++q;
      } else if (!(f & sameBit)) {
        if (end - q < 2) return false;
        value += S16(q);
        q += 2;
      }
      v[i] = value;
    }
  }
  // Ends count over the whole outline: a part of 4 points added after 10 others ends at 14.
  const uint32_t base = uint32_t(out.points.size());
  for (uint32_t i = 0; i < pointCount; ++i) {
    const float x = float(xs[i]), y = float(ys[i]);
    out.points.push_back(
        OutlinePoint{m[0] * x + m[2] * y + m[4], m[1] * x + m[3] * y + m[5], (flags[i] & 1) != 0});
  }
  for (uint32_t e : ends) out.contourEnds.push_back(base + e);
  return true;
}

// Reads part records until one lacks the flag for more. Each record's size depends on its flags,
// so every field is checked against the end before it is read.
bool Face::AddComposite(Span data, const float m[6], int depth, uint32_t& budget,
                        GlyphOutline& out) const {
  const uint8_t* p = bytes_.data() + data.offset + 10;
  const uint8_t* end = bytes_.data() + data.offset + data.length;
  for (;;) {
    if (end - p < 4) return false;
    const uint16_t flags = U16(p);
    const uint32_t component = U16(p + 2);
    p += 4;
    float dx = 0, dy = 0;
    const bool words = flags & 0x0001;
    const bool xyValues = flags & 0x0002;
    if (end - p < (words ? 4 : 2)) return false;
    int32_t a1, a2;
    if (words) {
      a1 = S16(p), a2 = S16(p + 2);
      p += 4;
    } else {
      a1 = int8_t(p[0]), a2 = int8_t(p[1]);
      p += 2;
    }
    // Parts placed by matching points are set at the origin: no font we
    // ship uses them, and this keeps a bad index harmless.
    if (xyValues) dx = float(a1), dy = float(a2);
    float a = 1, b = 0, c = 0, d = 1;
    // Signed fixed point with 14 fraction bits: 0x4000 is 1.0, 0x6000 is 1.5 and 0xC000 is -1.0.
    auto f2dot14 = [](const uint8_t* v) { return float(S16(v)) / 16384.0f; };
    // One scale for both axes, one for each, or a full 2x2 matrix; if several flags are set, the
    // first tested decides how many bytes are taken.
    if (flags & 0x0008) {
      if (end - p < 2) return false;
      a = d = f2dot14(p);
      p += 2;
    } else if (flags & 0x0040) {
      if (end - p < 4) return false;
      a = f2dot14(p), d = f2dot14(p + 2);
      p += 4;
    } else if (flags & 0x0080) {
      if (end - p < 8) return false;
      a = f2dot14(p), b = f2dot14(p + 2), c = f2dot14(p + 4), d = f2dot14(p + 6);
      p += 8;
    }
    // The part's matrix applied first, then the parent's.
    const float part[6] = {a, b, c, d, dx, dy};
    // The part's offset passes through the parent's matrix but not through its own scale: under a
    // parent scaled by 2, an offset of 10 moves the part by 20.
    const float combined[6] = {
        m[0] * part[0] + m[2] * part[1],        m[1] * part[0] + m[3] * part[1],
        m[0] * part[2] + m[2] * part[3],        m[1] * part[2] + m[3] * part[3],
        m[0] * part[4] + m[2] * part[5] + m[4], m[1] * part[4] + m[3] * part[5] + m[5],
    };
    // One bad part fails the whole glyph instead of leaving it incomplete.
    if (!AddGlyph(component, combined, depth + 1, budget, out)) return false;
    if (!(flags & 0x0020)) return true;  // no more components
  }
}

}  // namespace platform::truetype
