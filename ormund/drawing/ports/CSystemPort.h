// Drawing ports: the one surface everything in the framework draws
// through. CGraphicsPort is the abstract root; CSystemPort is the port over
// a drawing-layer DC, which a subclass provides (a window, an off-screen
// image, the desktop). The port keeps the drawing tools (fill ink, pen,
// back ink, font, pen position, pattern origin) and maps the caller's
// local coordinates to the DC through the origin (device = local -
// origin); origin and clip live in the DC and are read back from it.
// Text, picture, pixmap, scroll and copy operations start from a neutral
// DC (PrepareDC); lines, shapes and text measuring select their tools.
#pragma once

#include <cstdint>

#include "ormund/core/CGeometry.h"
#include "ormund/core/CString.h"
#include "ormund/drawing/regions/CRegion.h"
#include "ormund/drawing/text/CFont.h"
#include "ormund/drawing/tools/CInk.h"
#include "ormund/drawing/tools/CPen.h"
#include "platform/ui/gdi.h"

namespace Ormund {

class CBitmap;
class CFontMetrics;
class CGdiState;
class CGraphic;
class CIcon;
class CPicture;
class CPixmap;

// Text flags shared by the text operations.
inline constexpr uint32_t kTextGray = 2;           // the system's grey-text colour
inline constexpr uint32_t kTextWordBreak = 4;      // MeasureTextBox: wrap at words
inline constexpr uint32_t kTextFillInkColor = 8;   // the fill ink's fore colour
inline constexpr uint32_t kTextPenColor = 16;      // the pen's fore colour
inline constexpr uint32_t kTextPrefixes = 32;      // '&' marks a mnemonic
inline constexpr uint32_t kTextHidePrefixes = 64;  // with 32: no underlines

// Alignments: horizontal 2 centre, 3 right, else left; vertical 2 centre,
// 3 bottom, else top.
inline constexpr int32_t kAlignCenter = 2;
inline constexpr int32_t kAlignFar = 3;

// Where DrawString's point lies on the line: 0 top of the line with its
// leading, 1 top of the cell, 2 middle of the cell, 3 the baseline, 4 the
// bottom of the cell, 5 the bottom with leading.
inline constexpr int32_t kPlaceLineTop = 0;
inline constexpr int32_t kPlaceCellTop = 1;
inline constexpr int32_t kPlaceCellMiddle = 2;
inline constexpr int32_t kPlaceBaseline = 3;
inline constexpr int32_t kPlaceCellBottom = 4;
inline constexpr int32_t kPlaceLineBottom = 5;

// TruncateText modes: 0 none, 1 keep the ending, 2 keep both ends, 3 keep
// the beginning.
inline constexpr int32_t kTruncateNone = 0;
inline constexpr int32_t kTruncateStart = 1;
inline constexpr int32_t kTruncateMiddle = 2;
inline constexpr int32_t kTruncateEnd = 3;

class CGraphicsPort {
 public:
  virtual ~CGraphicsPort();
};

class CSystemPort : public CGraphicsPort {
 public:
  CSystemPort();
  CSystemPort(const CSystemPort&) = delete;
  CSystemPort& operator=(const CSystemPort&) = delete;
  ~CSystemPort() override;

  virtual platform::DcHandle GetDC() = 0;
  // Null on every port of the system.
  virtual platform::AnyHandle GetAuxiliaryHandle();
  // Device coordinates.
  virtual void GetBounds(CRect& out) = 0;
  virtual void GetLocalBounds(CRect& out) = 0;
  // Where device (0, 0) lies on the screen.
  virtual void GetScreenOffset(CPoint& out);
  virtual CPoint GetOriginPoint();
  virtual platform::DcHandle GetDeviceContext();
  // Origin (0, 0), clip = local bounds, neutral DC.
  virtual void Reset();
  virtual int32_t ReservedQuery();
  virtual void ReservedSet(int32_t value);
  virtual bool ReservedFlag();
  virtual bool IsColorDepth();
  virtual bool IsIndexedDepth();
  virtual int32_t GetDepth();

  // ---- Origin ----
  virtual void GetOrigin(CPoint& out);
  virtual void SetOrigin(const CPoint& origin);
  virtual void MoveOriginBy(const CPoint& delta);
  virtual void MoveOriginBack(const CPoint& delta);
  virtual void ResetOrigin();

  // ---- Clip, in local coordinates ----
  virtual void GetClip(CRegion& out);
  virtual void SetClip(const CRegion& clip);
  virtual void ResetClip();
  virtual void SaveOriginAndClip(CPoint& origin, CRegion& clip);
  virtual void RestoreOriginAndClip(const CPoint& origin, const CRegion& clip);
  virtual void ResetOriginAndClip();

  // ---- DC state ----
  virtual void SaveGdiState(CGdiState& state);
  virtual void RestoreGdiState(const CGdiState& state);
  virtual platform::DcHandle PrepareDC();

  // ---- Tools: selected first, then kept; the flags are not used here ----
  virtual void SetFillInk(const CInk& ink, bool flag = false);
  virtual void SetPen(const CPen& pen, bool flag = false);
  virtual void SetFillInkAndPen(const CInk& ink, const CPen& pen, bool flag = false);
  virtual void SetBackInk(const CInk& ink, bool flag = false);
  virtual void SetFont(const CFontSpec& font, bool flag = false);
  virtual void SetPatternOrigin(int32_t x, int32_t y);
  virtual void ResetPatternOrigin();

  // ---- Lines ----
  virtual void DrawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, const CPen& pen);
  virtual void MoveTo(const CPoint& p);
  virtual void MoveTo(int32_t x, int32_t y);
  virtual void LineTo(const CPoint& p);
  virtual void LineTo(int32_t x, int32_t y);
  virtual void Line(const CPoint& delta);
  virtual void Line(int32_t dx, int32_t dy);
  virtual void DrawLineWith(const CPoint& from, const CPoint& to, const CPen& pen);
  virtual void DrawLineWith(int32_t x1, int32_t y1, int32_t x2, int32_t y2, const CPen& pen);
  virtual void DrawLineWith(const CPoint& from, const CPoint& to);
  virtual void DrawLineWith(int32_t x1, int32_t y1, int32_t x2, int32_t y2);

  // Rects: the general operation and its variants.
  virtual void DrawRect(const CRect& rect, const CInk* fill, const CPen* pen, const CInk* back);
  virtual void PaintRect(const CRect& rect, const CInk& ink);
  virtual void PaintRect(const CRect& rect);
  virtual void FrameRect(const CRect& rect, const CPen& pen);
  virtual void FrameRect(const CRect& rect);
  virtual void PaintFrameRect(const CRect& rect, const CInk& ink, const CPen& pen);
  virtual void PaintFrameRect(const CRect& rect);
  virtual void EraseRect(const CRect& rect, const CInk& ink);
  virtual void EraseRect(const CRect& rect);
  virtual void InvertRect(const CRect& rect);
  // Ovals: the general operation and its variants.
  virtual void DrawOval(const CRect& rect, const CInk* fill, const CPen* pen, const CInk* back);
  virtual void PaintOval(const CRect& rect, const CInk& ink);
  virtual void PaintOval(const CRect& rect);
  virtual void FrameOval(const CRect& rect, const CPen& pen);
  virtual void FrameOval(const CRect& rect);
  virtual void PaintFrameOval(const CRect& rect, const CInk& ink, const CPen& pen);
  virtual void PaintFrameOval(const CRect& rect);
  virtual void EraseOval(const CRect& rect, const CInk& ink);
  virtual void EraseOval(const CRect& rect);
  virtual void InvertOval(const CRect& rect);
  // RoundRects: the general operation and its variants.
  virtual void DrawRoundRect(const CRect& rect, const CInk* fill, const CPen* pen, const CInk* back,
                             int32_t cornerWidth, int32_t cornerHeight);
  virtual void PaintRoundRect(const CRect& rect, const CInk& ink, int32_t cornerWidth,
                              int32_t cornerHeight);
  virtual void PaintRoundRect(const CRect& rect, int32_t cornerWidth, int32_t cornerHeight);
  virtual void FrameRoundRect(const CRect& rect, const CPen& pen, int32_t cornerWidth,
                              int32_t cornerHeight);
  virtual void FrameRoundRect(const CRect& rect, int32_t cornerWidth, int32_t cornerHeight);
  virtual void PaintFrameRoundRect(const CRect& rect, const CInk& ink, const CPen& pen,
                                   int32_t cornerWidth, int32_t cornerHeight);
  virtual void PaintFrameRoundRect(const CRect& rect, int32_t cornerWidth, int32_t cornerHeight);
  virtual void EraseRoundRect(const CRect& rect, const CInk& ink, int32_t cornerWidth,
                              int32_t cornerHeight);
  virtual void EraseRoundRect(const CRect& rect, int32_t cornerWidth, int32_t cornerHeight);
  virtual void InvertRoundRect(const CRect& rect, int32_t cornerWidth, int32_t cornerHeight);
  // Regions: the general operation and its variants.
  virtual void DrawRegion(const CRegion& region, const CInk* fill, const CPen* pen,
                          const CInk* back);
  virtual void PaintRegion(const CRegion& region, const CInk& ink);
  virtual void PaintRegion(const CRegion& region);
  virtual void FrameRegion(const CRegion& region, const CPen& pen);
  virtual void FrameRegion(const CRegion& region);
  virtual void PaintFrameRegion(const CRegion& region, const CInk& ink, const CPen& pen);
  virtual void PaintFrameRegion(const CRegion& region);
  virtual void EraseRegion(const CRegion& region, const CInk& ink);
  virtual void EraseRegion(const CRegion& region);
  virtual void InvertRegion(const CRegion& region);

  // ---- Frames ----
  virtual void PaintFramePieces(const CRect& outer, const CRect& margins, const CInk* left,
                                const CInk* topLeft, const CInk* top, const CInk* topRight,
                                const CInk* right, const CInk* bottomRight, const CInk* bottom,
                                const CInk* bottomLeft);
  virtual void PaintBevel(const CRect& outer, const CRect& margins, const CInk* left,
                          const CInk* top, const CInk* right, const CInk* bottom, bool topLeftWins);
  virtual void PaintFrameBand(const CRect& outer, const CRect& margins, const CInk& ink);

  // ---- Text ----
  virtual void GetFontMetrics(const CFontSpec& font, CFontMetrics& out);
  virtual void GetFontMetrics(CFontMetrics& out);
  virtual int32_t MeasureText(const CString& text, const CFontSpec& font, uint32_t flags);
  virtual int32_t MeasureText(const CString& text, uint32_t flags);
  virtual CPoint MeasureTextBox(const CString& text, const CFontSpec& font, int32_t width,
                                uint32_t flags);
  virtual void TruncateText(CString& text, const CFontSpec& font, int32_t width, int32_t mode,
                            uint32_t flags);
  virtual void TruncateText(CString& text, int32_t width, int32_t mode, uint32_t flags);
  virtual void DrawTextClipped(const CString& text, const CRect& rect, const CFontSpec& font,
                               int32_t horizontal, int32_t vertical, uint32_t flags);
  virtual void DrawTextClipped(const CString& text, const CRect& rect, int32_t horizontal,
                               int32_t vertical, uint32_t flags);
  virtual void DrawString(const CString& text, const CPoint& point, const CFontSpec& font,
                          int32_t horizontal, int32_t placement, uint32_t flags);
  virtual void DrawString(const CString& text, const CPoint& point, int32_t horizontal,
                          int32_t placement, uint32_t flags);
  virtual void DrawTextBox(const CString& text, const CRect& rect, const CFontSpec& font,
                           const CInk& back, int32_t alignment, uint32_t flags);
  virtual void DrawTextBox(const CString& text, const CRect& rect, const CFontSpec& font,
                           int32_t alignment, uint32_t flags);
  virtual void DrawTextBox(const CString& text, const CRect& rect, int32_t alignment,
                           uint32_t flags);

  // ---- Images ----
  virtual void DrawIcon(const CIcon& icon, const CRect& rect);
  virtual void DrawIconAt(const CIcon& icon, const CPoint& anchor, double fx, double fy,
                          RoundingFunction round);
  virtual void DrawPicture(const CPicture& picture, const CRect& rect);
  virtual void DrawPictureAt(const CPicture& picture, const CPoint& anchor, double fx, double fy,
                             RoundingFunction round);
  virtual void DrawPictureWithInk(const CPicture& picture, const CRect& rect, const CInk& ink,
                                  bool invert);
  virtual void DrawPictureWithInkAt(const CPicture& picture, const CPoint& anchor, double fx,
                                    double fy, RoundingFunction round, const CInk& ink,
                                    bool invert);
  virtual void DrawBitmap(const CBitmap& bitmap, const CRect& rect);
  virtual void DrawBitmapAt(const CBitmap& bitmap, const CPoint& anchor, double fx, double fy,
                            RoundingFunction round);
  virtual void DrawPixmap(const CPixmap& pixmap, const CRect& source, const CRect& destination);
  virtual void DrawPixmapWithInk(const CPixmap& pixmap, const CRect& source,
                                 const CRect& destination, const CInk& ink, bool invert);

  virtual bool DrawObject(const CGraphic& graphic);
  // The uncovered area comes back in local coordinates.
  virtual void Scroll(const CRect& rect, int32_t dx, int32_t dy, CRegion& update);
  virtual void CopyFromPort(CSystemPort& source, const CRect& sourceRect,
                            const CRect& destinationRect);
  virtual void CopyFromPortBuffered(CSystemPort& source, const CRect& sourceRect,
                                    const CRect& destinationRect);
  virtual void Flush();

  // ---- What the port keeps ----
  const CPoint& GetPenPosition() const { return fPenPosition; }
  const CPoint& GetPatternOrigin() const { return fPatternOrigin; }
  const CInk& GetFillInk() const { return fFillInk; }
  const CPen& GetPen() const { return fPen; }
  const CInk& GetBackInk() const { return fBackInk; }
  const CFontSpec& GetFont() const { return fFont; }

  // ---- Local and device coordinates ----
  CPoint LocalToDevice(const CPoint& p);
  CRect LocalToDevice(const CRect& r);
  void LocalToDevice(CRegion& region);
  CPoint DeviceToLocal(const CPoint& p);
  CRect DeviceToLocal(const CRect& r);
  void DeviceToLocal(CRegion& region);

 protected:
  // The text colour the flags ask for, selected into dc (nothing when no
  // colour flag is set: the font's own colour stays).
  void ApplyTextColorFlags(platform::DcHandle dc, uint32_t flags);
  // The brush origin that keeps patterns fixed to local coordinates.
  void SetBrushOriginFor(platform::DcHandle dc, int32_t x, int32_t y);
  // Fills a rectangle with an ink already selected: directly for a copying
  // ink, through a region (so that its mix applies) otherwise.
  void PaintArea(const CRect& rect, const CInk& ink);
  // Selects the tools a shape family was given; false when none.
  bool SelectShapeTools(const CInk* fill, const CPen* pen, const CInk* back);
  // The theme service's inverting ink.
  static const CInk* InvertInk();
  // The stretch mode for drawing a source of one size into another:
  // averaging only when the destination is smaller in either direction.
  static platform::StretchMode StretchModeFor(const CRect& source, const CRect& destination);

  CPoint fPenPosition;
  CPoint fPatternOrigin;
  CInk fFillInk;
  CPen fPen;
  CInk fBackInk;
  CFontSpec fFont;
};

}  // namespace Ormund
