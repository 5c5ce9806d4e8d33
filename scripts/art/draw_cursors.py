#!/usr/bin/env python3
"""Draws the framework's own mouse cursors.

Writes one cursor file per id under resources/CURSOR/<id>: an icon
directory of type 2 over one 32 x 32, one-bit picture, whose entry carries
the hotspot in place of planes and depth. Each figure is black with a
one-pixel white outline on a transparent ground; shapes are the
signed-distance figures of draw_icons.py sampled at pixel centres, so the
output is the same on every machine. Standard library only.
"""
import math
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from draw_icons import ROOT, box, circle, ring_arc, segment, union  # noqa: E402
from draw_icons import triangle as oriented_triangle  # noqa: E402

SIZE = 32


def triangle(ax, ay, bx, by, cx, cy, radius):
    # Either winding: the wrong one never counts a point as inside.
    one = oriented_triangle(ax, ay, bx, by, cx, cy, radius)
    other = oriented_triangle(ax, ay, cx, cy, bx, by, radius)
    return lambda x, y: min(one(x, y), other(x, y))


def arrow(x, y, scale=1.0):
    """A pointer with its tip at (x, y)."""
    s = scale
    head = triangle(x, y, x, y + 16 * s, x + 11 * s, y + 11 * s, 0)
    tail = segment(x + 5 * s, y + 11 * s, x + 9 * s, y + 19 * s, 1.4 * s)
    return union(head, tail)


def plus(cx, cy, r=3.0):
    return union(segment(cx - r, cy, cx + r, cy, 0.6), segment(cx, cy - r, cx, cy + r, 0.6))


def minus(cx, cy, r=3.0):
    return segment(cx - r, cy, cx + r, cy, 0.6)


def double_arrow(ax, ay, bx, by, width=0.8, head=4.0):
    """A line with an arrowhead at both ends."""
    dx, dy = bx - ax, by - ay
    n = math.hypot(dx, dy)
    ux, uy = dx / n, dy / n
    px, py = -uy, ux
    h1 = triangle(ax, ay, ax + ux * head + px * head, ay + uy * head + py * head,
                  ax + ux * head - px * head, ay + uy * head - py * head, 0)
    h2 = triangle(bx, by, bx - ux * head + px * head, by - uy * head + py * head,
                  bx - ux * head - px * head, by - uy * head - py * head, 0)
    return union(segment(ax, ay, bx, by, width), h1, h2)


def beam(cx, top, bottom, bar=False):
    parts = [segment(cx, top, cx, bottom, 0.6), segment(cx - 3, top, cx + 3, top, 0.6),
             segment(cx - 3, bottom, cx + 3, bottom, 0.6)]
    if bar:
        parts.append(segment(cx - 2, (top + bottom) / 2, cx + 2, (top + bottom) / 2, 0.6))
    return union(*parts)


def hand(closed):
    palm = box(9, 14, 23, 26, 3)
    if closed:
        return union(palm, box(10, 11, 22, 15, 2))
    fingers = [segment(11 + 3.5 * i, 6 + (1 if i in (0, 3) else 0), 11 + 3.5 * i, 15, 1.4)
               for i in range(4)]
    return union(palm, *fingers, segment(9, 20, 5, 15, 1.4))


def pointing_hand(x, y):
    return union(segment(x, y, x, y + 9, 1.4), box(x - 2, y + 8, x + 9, y + 18, 2))


def magnifier(badge=None):
    parts = [ring_arc(14, 14, 7, 2, 0, 360), segment(19, 19, 27, 27, 1.6)]
    if badge:
        parts.append(badge(14, 14))
    return union(*parts)


def pen(hollow=False, badge=None, dots=False):
    body = segment(3, 28, 20, 11, 2.2)
    parts = [body, segment(1, 30, 4, 27, 0.8),
             segment(21, 10, 25, 6, 2.4)]
    if dots:
        parts += [circle(8 + 4 * i, 30, 0.8) for i in range(5)]
    if badge:
        parts.append(badge(24, 22))
    shape = union(*parts)
    if hollow:
        inner = segment(5, 26, 19, 12, 0.8)
        return lambda x, y: max(shape(x, y), -inner(x, y))
    return shape


def crosshair(badge=None, ticks=False):
    parts = [segment(15.5, 2, 15.5, 12, 0.5), segment(15.5, 19, 15.5, 29, 0.5),
             segment(2, 15.5, 12, 15.5, 0.5), segment(19, 15.5, 29, 15.5, 0.5)]
    if ticks:
        parts += [segment(13, 2, 18, 2, 0.5), segment(13, 29, 18, 29, 0.5),
                  segment(2, 13, 2, 18, 0.5), segment(29, 13, 29, 18, 0.5)]
    if badge:
        parts.append(badge(24, 24, 2.5))
    return union(*parts)


def watch(frame):
    ang = math.radians(45 * frame)
    return union(ring_arc(16, 16, 9, 2, 0, 360), box(13, 3, 19, 6),
                 segment(16, 16, 16 + 6 * math.sin(ang), 16 - 6 * math.cos(ang), 1.0))


def curved(cx, cy, r, start, sweep):
    return ring_arc(cx, cy, r, 2, start, sweep)


def side_arrow(side):
    # A curved double-headed arrow along one side.
    spec = {'top': (16, 25, 0), 'left': (25, 16, 270), 'bottom': (16, 7, 180),
            'right': (7, 16, 90)}[side]
    cx, cy, start = spec
    return union(curved(cx, cy, 12, start - 40, 80),
                 circle(cx + 12 * math.sin(math.radians(start - 40)),
                        cy - 12 * math.cos(math.radians(start - 40)), 2.5),
                 circle(cx + 12 * math.sin(math.radians(start + 40)),
                        cy - 12 * math.cos(math.radians(start + 40)), 2.5))


def corner_arrow(cx, cy, start):
    return union(curved(cx, cy, 8, start, 90),
                 circle(cx + 8 * math.sin(math.radians(start + 90)),
                        cy - 8 * math.cos(math.radians(start + 90)), 2.5))


A = arrow(9, 9, 0.9)
CURSORS = {
    25001: ((9, 9), union(A, lambda x, y: abs(arrow(19, 9, 0.7)(x, y)) - 0.5)),
    25003: ((15, 18), beam(15.5, 8, 28, bar=True)),
    25005: ((16, 16), hand(False)),
    25006: ((16, 17), hand(True)),
    25007: ((9, 6), pointing_hand(9, 6)),
    25008: ((14, 14), magnifier(plus)),
    25009: ((14, 14), magnifier(minus)),
    25010: ((14, 14), magnifier()),
    25011: ((1, 15), union(segment(2, 14, 14, 2, 2), segment(1, 15, 3, 13, 0.6))),
    25021: ((15, 15), union(double_arrow(5, 15.5, 26, 15.5), box(14, 6, 17, 25))),
    25022: ((15, 15), union(double_arrow(15.5, 5, 15.5, 26), box(6, 13, 25, 14.5),
                            box(6, 16.5, 25, 18))),
    25023: ((15, 15), union(double_arrow(5, 15.5, 26, 15.5), segment(14, 6, 14, 25, 0.5),
                            segment(17, 6, 17, 25, 0.5))),
    25024: ((15, 15), union(double_arrow(15.5, 5, 15.5, 26), segment(6, 14, 25, 14, 0.5),
                            segment(6, 17, 25, 17, 0.5))),
    25025: ((9, 9), A),
    25026: ((9, 9), union(A, plus(25, 25))),
    25027: ((9, 9), union(A, minus(25, 25))),
    25028: ((9, 9), union(A, segment(22, 22, 28, 28, 0.6), segment(22, 28, 28, 22, 0.6))),
    25029: ((9, 9), triangle(9, 9, 9, 24, 19, 19, 0)),
    25030: ((9, 9), union(A, double_arrow(19, 25, 29, 25, 0.5, 2.5),
                          double_arrow(24, 20, 24, 30, 0.5, 2.5))),
    25031: ((9, 9), union(A, lambda x, y: abs(union(
        double_arrow(19, 25, 29, 25, 0.8, 2.5), double_arrow(24, 20, 24, 30, 0.8, 2.5))(x, y)) - 0.4)),
    25032: ((15, 15), crosshair()),
    25033: ((15, 15), crosshair(plus)),
    25034: ((15, 15), crosshair(minus)),
    25035: ((15, 18), beam(15.5, 4, 30)),
    25036: ((15, 18), beam(15.5, 8, 28, bar=True)),
    25037: ((15, 15), double_arrow(4, 15.5, 27, 15.5)),
    25046: ((9, 9), union(A, lambda x, y: abs(box(20, 20, 28, 28)(x, y)) - 0.5)),
    25047: ((1, 15), pen()),
    25048: ((1, 15), pen(dots=True)),
    25049: ((1, 15), pen(hollow=True)),
    25050: ((1, 15), pen(badge=plus)),
    25051: ((1, 15), pen(badge=minus)),
    25052: ((16, 14), union(box(8, 4, 10, 20), box(8, 18, 24, 20), box(14, 8, 16, 26),
                            box(2, 8, 16, 10))),
    25053: ((14, 15), union(ring_arc(6, 10, 3, 1.5, 0, 360), ring_arc(6, 20, 3, 1.5, 0, 360),
                            segment(8, 12, 26, 18, 0.9), segment(8, 18, 26, 12, 0.9))),
    25054: ((9, 22), union(segment(10, 21, 20, 11, 1.4), circle(23, 8, 4),
                           segment(9, 22, 11, 20, 0.6))),
    25055: ((11, 9), union(arrow(11, 9, 0.8), ring_arc(25, 25, 2.5, 1, 0, 360),
                           *[segment(25 + 4 * math.cos(a), 25 + 4 * math.sin(a),
                                     25 + 6 * math.cos(a), 25 + 6 * math.sin(a), 0.5)
                             for a in [i * math.pi / 4 for i in range(8)]])),
    25056: ((16, 13), side_arrow('top')),
    25057: ((13, 15), side_arrow('left')),
    25058: ((16, 18), side_arrow('bottom')),
    25059: ((18, 15), side_arrow('right')),
    25060: ((13, 14), corner_arrow(20, 21, 270)),
    25061: ((18, 14), corner_arrow(11, 21, 0)),
    25062: ((13, 17), corner_arrow(20, 10, 180)),
    25063: ((18, 17), corner_arrow(11, 10, 90)),
    25064: ((9, 21), union(segment(9, 21, 27, 21, 0.7), segment(9, 21, 22, 6, 0.7),
                           ring_arc(9, 21, 8, 1.2, 40, 50))),
    25065: ((15, 15), crosshair(ticks=True)),
    25066: ((15, 8), union(double_arrow(5, 4, 26, 4, 0.6, 3), pointing_hand(15, 8))),
}
for i in range(8):
    CURSORS[25038 + i] = ((16, 16), watch(i))


def picture(shape):
    """Rows of 'black', 'white' or None (transparent), sampled at centres."""
    rows = []
    for py in range(SIZE):
        row = []
        for px in range(SIZE):
            d = shape(px + 0.5, py + 0.5)
            row.append('black' if d <= 0 else ('white' if d <= 1.2 else None))
        rows.append(row)
    return rows


def cursor_file(hotspot, rows):
    stride = 4
    header = struct.pack('<IiiHHIIiiII', 40, SIZE, SIZE * 2, 1, 1, 0, 0, 0, 0, 2, 0)
    palette = bytes((0, 0, 0, 0, 255, 255, 255, 0))
    colour = bytearray()
    mask = bytearray()
    for row in reversed(rows):
        c = bytearray(stride)
        m = bytearray(stride)
        for x, p in enumerate(row):
            if p == 'white':
                c[x >> 3] |= 0x80 >> (x & 7)
            if p is None:
                m[x >> 3] |= 0x80 >> (x & 7)
        colour += c
        mask += m
    body = header + palette + bytes(colour) + bytes(mask)
    return (struct.pack('<HHH', 0, 2, 1) +
            struct.pack('<BBBBHHII', SIZE, SIZE, 2, 0, hotspot[0], hotspot[1], len(body), 22) +
            body)


def main():
    folder = os.path.join(ROOT, 'resources', 'CURSOR')
    os.makedirs(folder, exist_ok=True)
    for cid in sorted(CURSORS):
        hotspot, shape = CURSORS[cid]
        with open(os.path.join(folder, str(cid)), 'wb') as f:
            f.write(cursor_file(hotspot, picture(shape)))
    return 0


if __name__ == '__main__':
    sys.exit(main())
