// Reading image tiles into pipe buffers and writing them back. 8-bit and
// 16-bit image data is converted inside the pipe buffer's own memory: the
// narrow samples are read into the upper part of each row and widened in
// place (or narrowed in place before writing), so no tile needs a second
// buffer. Edges outside the image repeat with the given period.
#pragma once

#include <cstdint>

class dng_image;
class fk_pipe_buffer_16;
class fk_pipe_buffer_32;

// True for 8-bit and 16-bit images (largest sample 255 or 65535).
bool ImageSupports16(const dng_image& image);

// Fill the buffer's area and planes from the image, starting at image
// plane `imagePlane`.
void GetImage16(const dng_image& image, fk_pipe_buffer_16& buffer,
                uint32_t repeatV, uint32_t repeatH, uint32_t imagePlane = 0);
void GetImageFloat(const dng_image& image, fk_pipe_buffer_32& buffer,
                   uint32_t repeatV, uint32_t repeatH, uint32_t imagePlane = 0);

// Write the buffer's area and planes into the image (clipped to it). The
// buffer's samples are converted in place for narrower images; dithering
// applies to 8-bit images only.
void PutImage16(dng_image& image, fk_pipe_buffer_16& buffer, bool dither);
void PutImageFloat(dng_image& image, fk_pipe_buffer_32& buffer, bool dither);
