#!/usr/bin/env python3
"""Writes the PNG files the pixmap tests decode, with zlib and nothing else.

    make_png_fixtures.py <output folder>

Pixel values come from a fixed seed, so every run writes the same bytes.
Rows are filtered with the five filter types in turn (counted across passes),
the image data is split over several IDAT chunks, and every file carries a
text chunk and a private chunk that a reader must skip.
"""
import os
import random
import struct
import sys
import zlib

SIGNATURE = bytes([137, 80, 78, 71, 13, 10, 26, 10])
# Adam7 passes as (x start, y start, x step, y step).
ADAM7 = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4),
         (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]
CHANNELS = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}


def chunk(kind, data):
    body = kind + data
    return struct.pack('>I', len(data)) + body + struct.pack('>I', zlib.crc32(body) & 0xFFFFFFFF)


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def filter_row(kind, row, above, bpp):
    out = bytearray([kind])
    for i, x in enumerate(row):
        a = row[i - bpp] if i >= bpp else 0
        b = above[i]
        c = above[i - bpp] if i >= bpp else 0
        predictor = [0, a, b, (a + b) >> 1, paeth(a, b, c)][kind]
        out.append((x - predictor) & 0xFF)
    return out


def image_data(rows_of_passes, bpp):
    """Filters the rows of each pass, the filter type cycling row by row."""
    data = bytearray()
    kind = 0
    for rows in rows_of_passes:
        above = bytes(len(rows[0])) if rows else b''
        for row in rows:
            data += filter_row(kind, row, above, bpp)
            kind = (kind + 1) % 5
            above = row
    return bytes(data)


def pixel_rows(pixels, width, height, sample_bytes, interlace):
    """Rows of raw bytes per pass; pixels[y][x] is a list of sample values."""
    def row(y, xs):
        out = bytearray()
        for x in xs:
            for s in pixels[y][x]:
                out += s.to_bytes(sample_bytes, 'big')
        return bytes(out)

    if not interlace:
        return [[row(y, range(width)) for y in range(height)]]
    passes = []
    for x0, y0, dx, dy in ADAM7:
        xs = list(range(x0, width, dx))
        passes.append([row(y, xs) for y in range(y0, height, dy)] if xs else [])
    return passes


def write_png(path, width, height, color_type, pixels, depth=8, interlace=0, extra=()):
    sample_bytes = 2 if depth == 16 else 1
    bpp = max(1, CHANNELS[color_type] * depth // 8)
    rows = pixel_rows(pixels, width, height, sample_bytes, interlace)
    compressed = zlib.compress(image_data(rows, bpp), 6)
    out = bytearray(SIGNATURE)
    out += chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, depth, color_type, 0, 0,
                                      interlace))
    out += chunk(b'tEXt', b'Comment\x00written for the pixmap tests')
    for kind, data in extra:
        out += chunk(kind, data)
    out += chunk(b'prVt', b'private data a reader skips')
    for start in range(0, len(compressed), 97):
        out += chunk(b'IDAT', compressed[start:start + 97])
    out += chunk(b'IEND', b'')
    with open(path, 'wb') as f:
        f.write(out)


def pattern(rng, width, height, channels, top=255):
    """Gradients with noise: smooth enough for the filters to matter."""
    return [[[min(top, (x * 7 + y * 5 + c * 60 + rng.randrange(24)) % (top + 1))
              for c in range(channels)] for x in range(width)] for y in range(height)]


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    rng = random.Random(20261216)

    write_png(os.path.join(out, 'adam7_rgba_33x17.png'), 33, 17, 6,
              pattern(rng, 33, 17, 4), interlace=1)
    write_png(os.path.join(out, 'adam7_grey_7x5.png'), 7, 5, 0,
              pattern(rng, 7, 5, 1), interlace=1)
    write_png(os.path.join(out, 'grey_alpha_11x7.png'), 11, 7, 4, pattern(rng, 11, 7, 2))
    write_png(os.path.join(out, 'filters_rgb_20x15.png'), 20, 15, 2, pattern(rng, 20, 15, 3))

    # A palette of 16 colours, 5 of them with alpha.
    palette = bytes(rng.randrange(256) for _ in range(16 * 3))
    indices = [[[rng.randrange(16)] for x in range(13)] for y in range(9)]
    write_png(os.path.join(out, 'palette_trns_13x9.png'), 13, 9, 3, indices,
              extra=[(b'PLTE', palette), (b'tRNS', bytes([0, 40, 128, 200, 255]))])

    # A key colour that some pixels have.
    rgb = pattern(rng, 12, 10, 3)
    for x, y in [(0, 0), (5, 3), (11, 9), (6, 6)]:
        rgb[y][x] = [10, 20, 30]
    write_png(os.path.join(out, 'rgb_key_12x10.png'), 12, 10, 2, rgb,
              extra=[(b'tRNS', struct.pack('>HHH', 10, 20, 30))])

    grey = pattern(rng, 9, 6, 1)
    for x, y in [(1, 1), (8, 5)]:
        grey[y][x] = [77]
    write_png(os.path.join(out, 'grey_key_9x6.png'), 9, 6, 0, grey,
              extra=[(b'tRNS', struct.pack('>H', 77))])

    write_png(os.path.join(out, 'grey16_6x4.png'), 6, 4, 0,
              pattern(rng, 6, 4, 1, top=65535), depth=16)


if __name__ == '__main__':
    main()
