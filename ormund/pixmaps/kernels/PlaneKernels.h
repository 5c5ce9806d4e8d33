// Plane kernels: copying, filling, inverting and table-mapping the planes a
// CPixelBuffer describes, and filling the border of a working area. A
// kernel takes width, height and plane count from its first (destination)
// buffer; other buffers give their plane addresses and row bytes. Plane i
// of the destination pairs with plane i of each source. Kernels named 8,
// 16 and 32 handle that sample width only and check nothing.
#pragma once

#include <cstdint>

#include "ormund/core/CGeometry.h"
#include "ormund/core/CPixelBuffer.h"

namespace Ormund::kernels {

void CopyPlanes8(const CPixelBuffer& destination, const CPixelBuffer& source);
void CopyPlanes16(const CPixelBuffer& destination, const CPixelBuffer& source);
void CopyPlanes32(const CPixelBuffer& destination, const CPixelBuffer& source);

// One value per plane of the range (1, 2 or 4 bytes each); null fills 0.
void FillPlanes8(const CPixelBuffer& buffer, const void* values);
void FillPlanes16(const CPixelBuffer& buffer, const void* values);
void FillPlanes32(const CPixelBuffer& buffer, const void* values);

// Bitwise complement, in place or from a source.
void InvertPlanes8(const CPixelBuffer& buffer);
void InvertPlanes16(const CPixelBuffer& buffer);
void InvertPlanes32(const CPixelBuffer& buffer);
void InvertPlanesFrom8(const CPixelBuffer& destination, const CPixelBuffer& source);

// The buffer describes the outer rectangle; the inner one lies inside it,
// both in the buffer's pixmap coordinates. Constant: every sample outside
// the inner rectangle takes its plane's value. Replicate: the margin takes
// the nearest edge sample of the inner rectangle, corners included.
void FillEdgesConstant8(const CPixelBuffer& buffer, const CRect& outer, const CRect& inner,
                        const void* values);
void FillEdgesConstant16(const CPixelBuffer& buffer, const CRect& outer, const CRect& inner,
                         const void* values);
void FillEdgesConstant32(const CPixelBuffer& buffer, const CRect& outer, const CRect& inner,
                         const void* values);
void FillEdgesReplicate8(const CPixelBuffer& buffer, const CRect& outer, const CRect& inner);
void FillEdgesReplicate16(const CPixelBuffer& buffer, const CRect& outer, const CRect& inner);
void FillEdgesReplicate32(const CPixelBuffer& buffer, const CRect& outer, const CRect& inner);

// Sample s becomes table[s]; the row form reads row r of a 256 x 256 table
// (the blend table's rows scale by r / 255).
void MapPlanes8(const CPixelBuffer& buffer, const uint8_t* table);
void MapPlanesFrom8(const CPixelBuffer& destination, const CPixelBuffer& source,
                    const uint8_t* table);
void MapPlanesRow8(const CPixelBuffer& buffer, const uint8_t* table, uint8_t row);

// Hue, saturation and value (0 to 255 each) become red, green and blue in
// the same three bytes.
void HsvToRgb8(uint8_t* hue, uint8_t* saturation, uint8_t* value);

}  // namespace Ormund::kernels
