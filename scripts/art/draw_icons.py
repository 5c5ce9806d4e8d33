#!/usr/bin/env python3
"""Draws the program's icon and the system's stock alert icons.

Writes classic icon files (an icon directory over 32-bit images with alpha
and a 1-bit mask, no PNG entries) that the drawing layer reads:
  resources/ICON/16200            the program's icon, 16 and 32 pixels
  platform/ui/art/ICON/32513..16  error, question, warning, information
and the program's icon for the desktop's icon theme, installed with it:
  desktop/icons/<N>x<N>/org.tintwell.Tintwell.png   N = 16 ... 256
Shapes are signed-distance figures sampled 4 x 4 per pixel, so the output
is the same on every machine. Standard library only.
"""
import math
import os
import struct
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SUB = 4
# The sizes desktops look for in the hicolor theme.
DESKTOP_SIZES = (16, 24, 32, 48, 64, 128, 256)
DESKTOP_ICON = 'org.tintwell.Tintwell.png'


def circle(cx, cy, r):
    return lambda x, y: math.hypot(x - cx, y - cy) - r


def box(x0, y0, x1, y1, radius=0.0):
    def d(x, y):
        qx = max(x0 + radius - x, 0, x - (x1 - radius))
        qy = max(y0 + radius - y, 0, y - (y1 - radius))
        inside = min(max(x0 - x, x - x1, y0 - y, y - y1), 0)
        return math.hypot(qx, qy) - radius + inside
    return d


def segment(ax, ay, bx, by, r):
    def d(x, y):
        px, py, vx, vy = x - ax, y - ay, bx - ax, by - ay
        t = max(0.0, min(1.0, (px * vx + py * vy) / (vx * vx + vy * vy)))
        return math.hypot(px - vx * t, py - vy * t) - r
    return d


def ring_arc(cx, cy, r, width, start, sweep):
    """An arc of a ring from angle start over sweep (degrees, clockwise from up)."""
    end = start + sweep

    def d(x, y):
        a = math.degrees(math.atan2(x - cx, -(y - cy)))
        if (a - start) % 360 <= sweep:
            return abs(math.hypot(x - cx, y - cy) - r) - width / 2
        best = 1e9
        for ang in (start, end):
            t = math.radians(ang)
            ex, ey = cx + r * math.sin(t), cy - r * math.cos(t)
            best = min(best, math.hypot(x - ex, y - ey) - width / 2)
        return best
    return d


def triangle(ax, ay, bx, by, cx, cy, radius):
    edges = [(ax, ay, bx, by), (bx, by, cx, cy), (cx, cy, ax, ay)]

    def d(x, y):
        inside = True
        best = 1e9
        for (px, py, qx, qy) in edges:
            vx, vy = qx - px, qy - py
            if (x - px) * vy - (y - py) * vx > 0:
                inside = False
            best = min(best, segment(px, py, qx, qy, 0)(x, y))
        return (-best if inside else best) - radius
    return d


def union(*fs):
    return lambda x, y: min(f(x, y) for f in fs)


def render(size, layers):
    """layers: (shape in a 32-unit square, (r, g, b)); later layers on top."""
    scale = 32.0 / size
    pixels = []
    for py in range(size):
        row = []
        for px in range(size):
            acc = [0.0, 0.0, 0.0, 0.0]  # premultiplied
            for sy in range(SUB):
                for sx in range(SUB):
                    x = (px + (sx + 0.5) / SUB) * scale
                    y = (py + (sy + 0.5) / SUB) * scale
                    r = g = b = a = 0.0
                    for shape, color in layers:
                        if shape(x, y) <= 0:
                            r, g, b, a = color[0], color[1], color[2], 1.0
                    acc[0] += r * a
                    acc[1] += g * a
                    acc[2] += b * a
                    acc[3] += a
            n = SUB * SUB
            alpha = acc[3] / n
            if alpha == 0:
                row.append((0, 0, 0, 0))
            else:
                row.append(tuple(int(round(acc[i] / acc[3])) for i in range(3)) +
                           (int(round(alpha * 255)),))
        pixels.append(row)
    return pixels


def dib(pixels):
    size = len(pixels)
    header = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    colour = bytearray()
    for row in reversed(pixels):
        for (r, g, b, a) in row:
            colour += bytes((b, g, r, a))
    mask_row = ((size + 31) // 32) * 4
    mask = bytearray()
    for row in reversed(pixels):
        bits = bytearray(mask_row)
        for x, p in enumerate(row):
            if p[3] == 0:
                bits[x >> 3] |= 0x80 >> (x & 7)
        mask += bits
    return header + bytes(colour) + bytes(mask)


def icon_file(images):
    out = struct.pack('<HHH', 0, 1, len(images))
    offset = 6 + 16 * len(images)
    bodies = []
    for pixels in images:
        body = dib(pixels)
        size = len(pixels)
        out += struct.pack('<BBBBHHII', size % 256, size % 256, 0, 0, 1, 32, len(body), offset)
        offset += len(body)
        bodies.append(body)
    return out + b''.join(bodies)


def program_icon():
    # A tinted tile with three overlapping colour discs: a colour profile.
    return [
        (box(2, 2, 30, 30, 6), (58, 62, 70)),
        (circle(12, 13, 7.5), (214, 72, 64)),
        (circle(20, 13, 7.5), (96, 178, 84)),
        (circle(16, 20, 7.5), (70, 120, 214)),
        (circle(16, 16, 2.6), (245, 245, 245)),
    ]


def round_badge(color, glyph):
    return [(circle(16, 16, 14.5), (color[0] // 2, color[1] // 2, color[2] // 2)),
            (circle(16, 16, 13.5), color),
            (glyph, (255, 255, 255))]


STOCK = {
    32513: round_badge((204, 40, 40), union(segment(11, 11, 21, 21, 2.2),
                                            segment(21, 11, 11, 21, 2.2))),
    32514: round_badge((40, 100, 200), union(ring_arc(16, 12.5, 4.5, 3.4, 275, 245),
                                             segment(16, 17, 16, 19.5, 1.7),
                                             circle(16, 24, 2.0))),
    32515: [(triangle(16, 2.5, 30, 28.5, 2, 28.5, 1.2), (150, 110, 0)),
            (triangle(16, 3.8, 28.8, 27.6, 3.2, 27.6, 0.6), (250, 200, 30)),
            (union(segment(16, 11, 16, 19, 1.8), circle(16, 23.5, 2.0)), (30, 30, 30))],
    32516: round_badge((40, 100, 200), union(circle(16, 9.5, 2.2), box(14.2, 13.5, 17.8, 24))),
}


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, 'wb') as f:
        f.write(data)


def main():
    write(os.path.join(ROOT, 'resources', 'ICON', '16200'),
          icon_file([render(16, program_icon()), render(32, program_icon())]))
    for ident, layers in STOCK.items():
        write(os.path.join(ROOT, 'platform', 'ui', 'art', 'ICON', str(ident)),
              icon_file([render(16, layers), render(32, layers)]))
    from draw_skin import png  # draw_skin draws with this file's shapes
    for size in DESKTOP_SIZES:
        write(os.path.join(ROOT, 'desktop', 'icons', '%dx%d' % (size, size), DESKTOP_ICON),
              png(size, size, 'rgba', render(size, program_icon())))
    return 0


if __name__ == '__main__':
    sys.exit(main())
