#!/usr/bin/env python3
"""Converts an X window dump (xwd's output, true-colour ZPixmap) to PNG.

    xwd_to_png.py DUMP PNG    writes the PNG
    xwd_to_png.py DUMP        prints the share of pixels that are not black

run.sh reads the private display's screen back with xwd and uses this to
tell when the program's window has drawn and to write the screenshot.
Standard library only.
"""
import struct
import sys
import zlib


def read_dump(path):
    with open(path, 'rb') as f:
        data = f.read()
    if len(data) < 100:
        raise ValueError('not a window dump: too short')
    fields = struct.unpack('>25I', data[:100])
    header_size, version, pixmap_format = fields[0], fields[1], fields[2]
    width, height = fields[4], fields[5]
    byte_order, bits_per_pixel, bytes_per_line = fields[7], fields[11], fields[12]
    masks = fields[14:17]
    ncolors = fields[19]
    if version != 7 or pixmap_format != 2 or bits_per_pixel not in (24, 32):
        raise ValueError('only true-colour ZPixmap dumps are read')
    if width == 0 or height == 0 or width > 1 << 15 or height > 1 << 15:
        raise ValueError('bad size')
    start = header_size + ncolors * 12
    step = bits_per_pixel // 8
    if bytes_per_line < width * step or start + bytes_per_line * height > len(data):
        raise ValueError('the dump is cut short')
    shifts = [(m & -m).bit_length() - 1 for m in masks]
    order = 'little' if byte_order == 0 else 'big'
    rows = []
    # The usual layout (32-bit pixels, blue in the low byte, stored low byte
    # first) goes by slices; anything else pixel by pixel.
    fast = (step == 4 and masks == (0xFF0000, 0xFF00, 0xFF) and byte_order == 0)
    for y in range(height):
        line = data[start + y * bytes_per_line:start + y * bytes_per_line + width * step]
        row = bytearray(width * 3)
        if fast:
            row[0::3], row[1::3], row[2::3] = line[2::4], line[1::4], line[0::4]
            rows.append(bytes(row))
            continue
        for x in range(width):
            v = int.from_bytes(line[x * step:x * step + step], order)
            for c in range(3):
                row[x * 3 + c] = ((v & masks[c]) >> shifts[c]) & 0xFF
        rows.append(bytes(row))
    return width, height, rows


def png(width, height, rows):
    def chunk(tag, body):
        return (struct.pack('>I', len(body)) + tag + body +
                struct.pack('>I', zlib.crc32(tag + body) & 0xFFFFFFFF))
    raw = b''.join(b'\x00' + row for row in rows)
    return (b'\x89PNG\r\n\x1a\n' +
            chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 2, 0, 0, 0)) +
            chunk(b'IDAT', zlib.compress(raw, 6)) + chunk(b'IEND', b''))


def main():
    if len(sys.argv) not in (2, 3):
        print(__doc__, file=sys.stderr)
        return 2
    try:
        width, height, rows = read_dump(sys.argv[1])
    except (OSError, ValueError) as e:
        print('xwd_to_png: %s' % e, file=sys.stderr)
        return 1
    if len(sys.argv) == 2:
        # Every fourth pixel of every fourth row is enough to tell.
        samples = lit = 0
        for row in rows[::4]:
            for i in range(0, len(row), 12):
                samples += 1
                lit += 1 if row[i] or row[i + 1] or row[i + 2] else 0
        print('%.4f' % (lit / float(max(samples, 1))))
        return 0
    with open(sys.argv[2], 'wb') as f:
        f.write(png(width, height, rows))
    return 0


if __name__ == '__main__':
    sys.exit(main())
