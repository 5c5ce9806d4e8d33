#!/usr/bin/env python3
"""Draws the about box's splash picture.

Writes resources/PICN/DNG_TW_SPLASH.PNG: 624 x 314 RGBA. The alpha gives
the box its shape, a rounded card, and its soft shadow below and to the
right; everything outside them is transparent. The card's top band holds a
hue ring and the program's name in straight strokes; below a thin spectrum
line lies the quiet text area (530 x 160 at 37, 122) where the about box
draws its version, credits and legal notice, so it stays one flat colour.
Shapes are the signed-distance figures of draw_icons.py sampled 2 x 2 per
pixel, so the output is the same on every machine. Standard library only.
"""
import colorsys
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from draw_icons import ROOT, box, circle, segment  # noqa: E402
from draw_skin import png, write  # noqa: E402

W, H = 624, 314
SUB = 2
CARD = (10, 6, 606, 296)
RADIUS = 14
SHADOW_OFFSET = (6, 8)
SHADOW_BLUR = 10.0
SHADOW_ALPHA = 0.45
TOP = (28, 34, 44)
BAND = (44, 52, 66)
PANEL = (92, 104, 118)
TEXT_AREA = (37, 122, 567, 282)
SPECTRUM_Y = (110, 114)
RING = (82, 60, 34, 9)  # centre x, centre y, radius, half width
WORD = (140, 40, 36)  # left, top, letter height
STROKE = 3.2

# Capital letters as strokes in a unit box (x right, y down); widths in
# units of the letter height.
LETTERS = {
    'T': (0.72, [((0, 0), (1, 0)), ((0.5, 0), (0.5, 1))]),
    'I': (0.12, [((0.5, 0), (0.5, 1))]),
    'N': (0.72, [((0, 1), (0, 0)), ((0, 0), (1, 1)), ((1, 1), (1, 0))]),
    'W': (1.0, [((0, 0), (0.22, 1)), ((0.22, 1), (0.5, 0.3)), ((0.5, 0.3), (0.78, 1)),
                ((0.78, 1), (1, 0))]),
    'E': (0.6, [((0, 0), (0, 1)), ((0, 0), (1, 0)), ((0, 0.5), (0.85, 0.5)), ((0, 1), (1, 1))]),
    'L': (0.56, [((0, 0), (0, 1)), ((0, 1), (1, 1))]),
}


def word_strokes(text):
    left, top, height = WORD
    x = left
    strokes = []
    for ch in text:
        width, lines = LETTERS[ch]
        w = width * height
        for (ax, ay), (bx, by) in lines:
            strokes.append(segment(x + ax * w, top + ay * height, x + bx * w, top + by * height,
                                   STROKE))
        x += w + 0.36 * height
    return strokes, x


def coverage(d):
    """Share of a sample inside a figure from its signed distance."""
    return max(0.0, min(1.0, 0.5 - d))


def mix(a, b, t):
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(3))


def over(top, alpha, under):
    return mix(under, top, alpha)


def hue_rgb(h, s=0.75, v=0.95):
    r, g, b = colorsys.hsv_to_rgb(h % 1.0, s, v)
    return (r * 255, g * 255, b * 255)


def main():
    card = box(*CARD, radius=RADIUS)
    shadow = box(CARD[0] + SHADOW_OFFSET[0], CARD[1] + SHADOW_OFFSET[1],
                 CARD[2] + SHADOW_OFFSET[0], CARD[3] + SHADOW_OFFSET[1], radius=RADIUS)
    ring_outer = circle(RING[0], RING[1], RING[2] + RING[3])
    ring_inner = circle(RING[0], RING[1], RING[2] - RING[3])
    dot = circle(RING[0], RING[1], 7)
    strokes, word_right = word_strokes('TINTWELL')
    word_box = (WORD[0] - 6, WORD[1] - 6, word_right + 6, WORD[1] + WORD[2] + 6)
    ring_box = (RING[0] - RING[2] - RING[3] - 2, RING[1] - RING[2] - RING[3] - 2,
                RING[0] + RING[2] + RING[3] + 2, RING[1] + RING[2] + RING[3] + 2)

    pixels = []
    for py in range(H):
        row = []
        for px in range(W):
            rgb_sum = [0.0, 0.0, 0.0]
            alpha_sum = 0.0
            for sy in range(SUB):
                for sx in range(SUB):
                    x = px + (sx + 0.5) / SUB
                    y = py + (sy + 0.5) / SUB
                    inside = coverage(card(x, y))
                    ds = shadow(x, y)
                    shade = SHADOW_ALPHA * (max(0.0, 1.0 - max(ds, 0.0) / SHADOW_BLUR) ** 2)
                    if inside <= 0.0:
                        alpha_sum += shade
                        continue
                    # The card: a dark top band, the spectrum line, the panel.
                    if y < SPECTRUM_Y[0]:
                        color = mix(TOP, BAND, y / SPECTRUM_Y[0])
                    elif y < SPECTRUM_Y[1]:
                        color = hue_rgb((x - CARD[0]) / (CARD[2] - CARD[0]) * 0.85, 0.6, 0.9)
                    else:
                        color = PANEL
                    if ring_box[0] <= x <= ring_box[2] and ring_box[1] <= y <= ring_box[3]:
                        ring = min(coverage(ring_outer(x, y)), 1.0 - coverage(ring_inner(x, y)))
                        if ring > 0:
                            angle = math.atan2(y - RING[1], x - RING[0]) / (2 * math.pi)
                            color = over(hue_rgb(angle), ring, color)
                        color = over((236, 238, 242), coverage(dot(x, y)), color)
                    if word_box[0] <= x <= word_box[2] and word_box[1] <= y <= word_box[3]:
                        ink = coverage(min(s(x, y) for s in strokes))
                        color = over((236, 238, 242), ink, color)
                    # The card over its own shadow.
                    a = inside + shade * (1.0 - inside)
                    for i in range(3):
                        rgb_sum[i] += color[i] * inside
                    alpha_sum += a
            n = SUB * SUB
            alpha = alpha_sum / n
            if alpha > 0:
                # Straight colour: the shadow part is black.
                rgb = tuple(c / n / alpha for c in rgb_sum)
            else:
                rgb = (0, 0, 0)
            row.append((rgb[0], rgb[1], rgb[2], alpha * 255))
        pixels.append(row)
    write(os.path.join(ROOT, 'resources', 'PICN', 'DNG_TW_SPLASH.PNG'), png(W, H, 'rgba', pixels))


if __name__ == '__main__':
    main()
