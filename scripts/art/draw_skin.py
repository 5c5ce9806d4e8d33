#!/usr/bin/env python3
"""Draws the skin pictures of the framework's own controls.

Writes one PNG file per picture and stored state, under the resource types
the theme service reads:
  resources/PNGF/<NAME>.PNG     single pictures
  resources/PICN/<NAME>.PNG     normal state of a picture set
  resources/PICP, PICR, PICI    pressed, rollover and inactive states
Names are the pictures' names in capitals (the resource layer matches them
in any case). Each picture has the size, pixel kind (RGBA, grey, grey with
alpha) and stored states of its row in SKIN below. Shapes are the
signed-distance figures of draw_icons.py, sampled 4 x 4 per pixel, and the
PNG files are written with fixed settings, so the output is the same on
every machine. Standard library only.
"""
import os
import struct
import sys
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from draw_icons import ROOT, box, circle, segment, triangle, union  # noqa: E402

SUB = 4

FACE = (212, 212, 212)
EDGE = (112, 112, 112)
DARK = (70, 70, 70)
LIGHT = (250, 250, 250)
ACCENT = (64, 118, 208)
GROOVE = (150, 150, 150)

# name, width, height, kind, states. Kinds: 'rgba', 'grey', 'greya'.
# States: N normal, P pressed, R rollover, I inactive; singles have ''.
SINGLES = [
    ('SliderGrooveLeft', 2, 4), ('SliderGrooveHMid', 1, 4), ('SliderGrooveRight', 2, 4),
    ('SliderGrooveTop', 4, 2), ('SliderGrooveVMid', 4, 1), ('SliderGrooveBottom', 4, 2),
    ('Slider2GrooveLeft', 1, 4), ('Slider2GrooveHMid', 1, 4), ('Slider2GrooveRight', 1, 4),
    ('Slider2GrooveTop', 4, 1), ('Slider2GrooveVMid', 4, 1), ('Slider2GrooveBottom', 4, 1),
    ('Slider3GrooveLeft', 3, 6), ('Slider3GrooveHMid', 1, 6), ('Slider3GrooveRight', 3, 6),
    ('Slider3GrooveTop', 6, 3), ('Slider3GrooveVMid', 6, 1), ('Slider3GrooveBottom', 6, 3),
]
SINGLE_GREYA = [('IconTabFillTop', 1, 14), ('IconTabFillTopFront', 1, 14),
                ('IconTabFillBottom', 1, 14)]

SETS = [
    ('Plus', 9, 9, 'rgba', 'NR'), ('Minus', 9, 9, 'rgba', 'NR'),
    ('ZoomInMtn', 19, 12, 'rgba', 'NR'), ('ZoomOutMtn', 19, 12, 'rgba', 'NR'),
    ('VYLFlyout', 18, 13, 'rgba', 'NPR'), ('FlyoutX', 15, 15, 'rgba', 'NPR'),
    ('UpDnPopupArrows', 5, 11, 'rgba', 'NR'),
    ('FolderClose', 19, 16, 'rgba', 'NR'), ('FolderOpen', 19, 16, 'rgba', 'NR'),
    ('DiscloseChevronXPDown', 18, 19, 'rgba', 'NR'), ('DiscloseChevronXPUp', 18, 19, 'rgba', 'NR'),
    ('DiscloseChevronDown', 17, 16, 'rgba', 'N'), ('DiscloseChevronUp', 17, 16, 'rgba', 'N'),
    ('DiscloseRight', 13, 13, 'rgba', 'N'), ('DiscloseDown', 13, 13, 'rgba', 'N'),
    ('Eye', 14, 14, 'rgba', 'NR'), ('New', 14, 14, 'rgba', 'NR'), ('Trash', 14, 14, 'rgba', 'NR'),
    ('Tb2FrontLeftNoGrip', 17, 15, 'rgba', 'N'), ('Tb2FrontLeftFill', 17, 15, 'grey', 'N'),
    ('Tb2FrontCenter', 10, 15, 'rgba', 'N'), ('Tb2FrontCenterFill', 10, 15, 'grey', 'N'),
    ('Tb2FrontRight', 28, 15, 'rgba', 'N'), ('Tb2FrontRightFill', 28, 15, 'grey', 'N'),
    ('Tb2BackLeft', 17, 14, 'rgba', 'N'), ('Tb2BackLeftFill', 17, 14, 'grey', 'N'),
    ('Tb2BackCenter', 10, 14, 'rgba', 'N'), ('Tb2BackCenterFill', 10, 14, 'grey', 'N'),
    ('Tb2BackRight', 28, 14, 'rgba', 'N'), ('Tb2BackRightFill', 28, 14, 'grey', 'N'),
    ('Tb2Cycle', 9, 11, 'rgba', 'N'),
    ('Tb2FlyoutShape', 37, 13, 'rgba', 'N'), ('Tb2FlyoutShapeFill', 37, 13, 'grey', 'N'),
    ('Tb2OptionFlyout', 13, 11, 'rgba', 'NPR'),
    ('PopupDnArrowLg', 18, 22, 'rgba', 'NR'), ('PopupDnArrowMd', 14, 14, 'rgba', 'NR'),
    ('PopupDnArrowSm', 14, 14, 'rgba', 'NR'),
    ('PopupLfArrowLg', 22, 18, 'rgba', 'NR'), ('PopupLfArrowMd', 14, 14, 'rgba', 'NR'),
    ('PopupLfArrowSm', 14, 14, 'rgba', 'NR'),
    ('PopupRtArrowLg', 22, 18, 'rgba', 'NR'), ('PopupRtArrowMd', 14, 14, 'rgba', 'NR'),
    ('PopupRtArrowSm', 14, 14, 'rgba', 'NR'),
    ('PopupUpArrowLg', 18, 22, 'rgba', 'NR'), ('PopupUpArrowMd', 14, 14, 'rgba', 'NR'),
    ('PopupUpArrowSm', 14, 14, 'rgba', 'NR'),
    ('SliderDnButtonLg', 9, 16, 'rgba', 'NPRI'), ('SliderDnButtonSm', 7, 11, 'rgba', 'NPRI'),
    ('SliderLfButtonLg', 16, 9, 'rgba', 'NPRI'), ('SliderLfButtonSm', 11, 7, 'rgba', 'NPRI'),
    ('SliderRtButtonLg', 16, 9, 'rgba', 'NPRI'), ('SliderRtButtonSm', 11, 7, 'rgba', 'NPRI'),
    ('SliderUpButtonLg', 9, 16, 'rgba', 'NPRI'), ('SliderUpButtonSm', 7, 11, 'rgba', 'NPRI'),
    ('Slider2DnButton', 9, 16, 'rgba', 'NPRI'), ('Slider2LfButton', 16, 9, 'rgba', 'NPRI'),
    ('Slider2RtButton', 16, 9, 'rgba', 'NPRI'), ('Slider2UpButton', 9, 16, 'rgba', 'NPRI'),
    ('Slider3DnButton', 13, 12, 'rgba', 'NPRI'), ('Slider3LfButton', 12, 13, 'rgba', 'NPRI'),
    ('Slider3RtButton', 12, 13, 'rgba', 'NPRI'), ('Slider3UpButton', 13, 12, 'rgba', 'NPRI'),
    ('Dial', 36, 36, 'rgba', 'NI'), ('DialHub', 3, 3, 'rgba', 'N'),
    ('BSB1H_Track', 1, 15, 'rgba', 'NI'),
    ('BSB1H_ThumbLeft', 3, 15, 'rgba', 'NPR'), ('BSB1H_ThumbMid', 1, 15, 'rgba', 'NPR'),
    ('BSB1H_ThumbRight', 3, 15, 'rgba', 'NPR'),
    ('BSB1H_Grip', 7, 5, 'rgba', 'N'),
    ('BSB1H_BtnLeft', 14, 15, 'rgba', 'NPRI'), ('BSB1H_BtnRight', 14, 15, 'rgba', 'NPRI'),
    ('BSB1V_Track', 15, 1, 'rgba', 'NI'),
    ('BSB1V_ThumbTop', 15, 3, 'rgba', 'NPR'), ('BSB1V_ThumbMid', 15, 1, 'rgba', 'NPR'),
    ('BSB1V_ThumbBottom', 15, 3, 'rgba', 'NPR'),
    ('BSB1V_Grip', 5, 7, 'rgba', 'N'),
    ('BSB1V_BtnUp', 15, 14, 'rgba', 'NPRI'), ('BSB1V_BtnDown', 15, 14, 'rgba', 'NPRI'),
    ('SBH_Background', 1, 9, 'rgba', 'N'), ('SBH_ThumbLeft', 3, 7, 'rgba', 'N'),
    ('SBH_ThumbMid', 1, 7, 'rgba', 'N'), ('SBH_ThumbRight', 3, 7, 'rgba', 'N'),
    ('SBH_BtnLeft', 8, 9, 'rgba', 'NP'), ('SBH_BtnRight', 8, 9, 'rgba', 'NP'),
    ('SBV_Background', 9, 1, 'rgba', 'N'), ('SBV_ThumbTop', 7, 3, 'rgba', 'N'),
    ('SBV_ThumbMid', 7, 1, 'rgba', 'N'), ('SBV_ThumbBottom', 7, 3, 'rgba', 'N'),
    ('SBV_BtnUp', 9, 8, 'rgba', 'NP'), ('SBV_BtnDown', 9, 8, 'rgba', 'NP'),
    ('IconTabBox', 22, 22, 'greya', 'NP'), ('IconTabFlyout', 14, 7, 'greya', 'NI'),
    # The zoom strip: the backdrop of its two buttons (stretched) and their icons.
    ('ZoomBack', 38, 18, 'rgba', 'N'),
    ('ZoomMinus', 13, 13, 'rgba', 'NPRI'), ('ZoomPlus', 13, 13, 'rgba', 'NPRI'),
]


# ---- Figures in pixel units ----

def arrow(direction, w, h, inset):
    """A filled triangle pointing up, down, left or right inside the box."""
    l, t, r, b = inset, inset, w - inset, h - inset
    cx, cy = w / 2.0, h / 2.0
    if direction == 'Dn':
        return triangle(l, cy - (b - t) / 4, r, cy - (b - t) / 4, cx, cy + (b - t) / 4, 0.2)
    if direction == 'Up':
        return triangle(cx, cy - (b - t) / 4, r, cy + (b - t) / 4, l, cy + (b - t) / 4, 0.2)
    if direction == 'Lf':
        return triangle(cx - (r - l) / 4, cy, cx + (r - l) / 4, t, cx + (r - l) / 4, b, 0.2)
    return triangle(cx + (r - l) / 4, cy, cx - (r - l) / 4, b, cx - (r - l) / 4, t, 0.2)


def chevron(cx, cy, size, down, width):
    dy = size / 2.0 if down else -size / 2.0
    return union(segment(cx - size, cy - dy, cx, cy + dy, width),
                 segment(cx, cy + dy, cx + size, cy - dy, width))


def button_face(w, h, radius=1.5):
    return [(box(0.5, 0.5, w - 0.5, h - 0.5, radius), EDGE),
            (box(1.5, 1.5, w - 1.5, h - 1.5, max(radius - 1, 0)), FACE)]


def thumb(direction, w, h):
    """A slider thumb: a body with a point toward the groove."""
    if direction in ('Dn', 'Up'):
        tip = min(w / 2.0, h / 3.0)
        if direction == 'Dn':
            body = box(0.5, 0.5, w - 0.5, h - tip, 1)
            point = triangle(0.5, h - tip - 0.5, w - 0.5, h - tip - 0.5, w / 2.0, h - 0.5, 0)
        else:
            body = box(0.5, tip, w - 0.5, h - 0.5, 1)
            point = triangle(w / 2.0, 0.5, w - 0.5, tip + 0.5, 0.5, tip + 0.5, 0)
    else:
        tip = min(h / 2.0, w / 3.0)
        if direction == 'Rt':
            body = box(0.5, 0.5, w - tip, h - 0.5, 1)
            point = triangle(w - tip - 0.5, 0.5, w - 0.5, h / 2.0, w - tip - 0.5, h - 0.5, 0)
        else:
            body = box(tip, 0.5, w - 0.5, h - 0.5, 1)
            point = triangle(tip + 0.5, 0.5, tip + 0.5, h - 0.5, 0.5, h / 2.0, 0)
    outline = union(body, point)
    inner = lambda x, y: outline(x, y) + 1.0  # noqa: E731
    return [(outline, EDGE), (inner, FACE)]


def groove(w, h, horizontal, thickness):
    """A groove piece: a dark line with a light lower or right edge."""
    if horizontal:
        mid = h / 2.0
        return [(box(-1, mid - thickness / 2.0, w + 1, mid + thickness / 2.0), GROOVE),
                (box(-1, mid - thickness / 2.0, w + 1, mid - thickness / 2.0 + 1), DARK)]
    mid = w / 2.0
    return [(box(mid - thickness / 2.0, -1, mid + thickness / 2.0, h + 1), GROOVE),
            (box(mid - thickness / 2.0, -1, mid - thickness / 2.0 + 1, h + 1), DARK)]


def groove_end(w, h, side, thickness):
    """The rounded end of a groove, open toward the middle piece."""
    if side in ('Left', 'Right'):
        mid = h / 2.0
        x0, x1 = (0.5, w + 2) if side == 'Left' else (-2, w - 0.5)
        return [(box(x0, mid - thickness / 2.0, x1, mid + thickness / 2.0, 0.8), GROOVE),
                (box(x0, mid - thickness / 2.0, x1, mid - thickness / 2.0 + 1, 0.5), DARK)]
    mid = w / 2.0
    y0, y1 = (0.5, h + 2) if side == 'Top' else (-2, h - 0.5)
    return [(box(mid - thickness / 2.0, y0, mid + thickness / 2.0, y1, 0.8), GROOVE),
            (box(mid - thickness / 2.0, y0, mid - thickness / 2.0 + 1, y1, 0.5), DARK)]


def tab(w, h, part, front):
    """Pieces of a tab: a rounded top edge over a face, the ends sloped."""
    color = FACE if front else (190, 190, 190)
    top = 0.5 if front else 1.5
    if part == 'Center':
        shape = box(-1, top, w + 1, h + 1)
    elif part.startswith('Left'):
        shape = union(box(4, top, w + 1, h + 1, 2),
                      triangle(0, h + 1, 5, top + 2, 5, h + 1, 0))
    else:
        # The right end slopes early: the next tab starts 24 pixels before
        # this one ends, and its title must show past the slope.
        shape = union(box(-1, top, w - 18, h + 1, 2),
                      triangle(w - 19, top + 2, w - 14, h + 1, w - 19, h + 1, 0))
    inner = lambda x, y: shape(x, y) + 1.0  # noqa: E731
    return [(shape, EDGE), (inner, color)]


def figure(name, w, h):
    """The layers of a picture, later layers on top."""
    if name.startswith('Slider') and 'Groove' in name:
        thickness = {'Slider': 4, 'Slider2': 4, 'Slider3': 6}[name.split('Groove')[0]]
        thickness = min(thickness, w if name.endswith(('Top', 'VMid', 'Bottom')) else h)
        piece = name.split('Groove')[1]
        if piece == 'HMid':
            return groove(w, h, True, thickness)
        if piece == 'VMid':
            return groove(w, h, False, thickness)
        return groove_end(w, h, piece, thickness)
    if name in ('Plus', 'Minus'):
        glyph = [segment(2, 4.5, 7, 4.5, 0.7)]
        if name == 'Plus':
            glyph.append(segment(4.5, 2, 4.5, 7, 0.7))
        return [(box(0.5, 0.5, 8.5, 8.5, 1), EDGE), (box(1.5, 1.5, 7.5, 7.5, 0.5), LIGHT),
                (union(*glyph), DARK)]
    if name == 'ZoomBack':
        # A flat face with a groove between the two buttons.
        return [(box(-1, -1, w + 1, h + 1), FACE), (box(-1, -1, w + 1, 0.75), EDGE),
                (box(18.5, 2, 19.25, h - 2), EDGE), (box(19.25, 2, 20, h - 2), LIGHT)]
    if name in ('ZoomMinus', 'ZoomPlus'):
        # A magnifier: the lens with a minus or a plus, the handle down right.
        glyph = [segment(3.5, 5.5, 7.5, 5.5, 0.55)]
        if name == 'ZoomPlus':
            glyph.append(segment(5.5, 3.5, 5.5, 7.5, 0.55))
        return [(circle(5.5, 5.5, 5), DARK), (circle(5.5, 5.5, 3.9), LIGHT),
                (union(*glyph), DARK), (segment(9, 9, 12, 12, 1.1), DARK)]
    if name.startswith('Zoom'):
        big = name == 'ZoomInMtn'
        s = 1.0 if big else 0.7
        peak = union(triangle(9.5 - 8 * s, 11.5, 9.5, 11.5 - 10 * s, 9.5 + 4 * s, 11.5, 0),
                     triangle(9.5, 11.5, 9.5 + 5 * s, 11.5 - 6 * s, 9.5 + 9 * s, 11.5, 0))
        return [(peak, DARK)]
    if name == 'FlyoutX':
        return [(box(0.5, 0.5, 14.5, 14.5, 2), EDGE), (box(1.5, 1.5, 13.5, 13.5, 1), FACE),
                (union(segment(4.5, 4.5, 10.5, 10.5, 0.9), segment(10.5, 4.5, 4.5, 10.5, 0.9)),
                 DARK)]
    if name == 'UpDnPopupArrows':
        return [(union(triangle(2.5, 0.5, 5, 4.5, 0, 4.5, 0), triangle(0, 6.5, 5, 6.5, 2.5, 10.5, 0)),
                 DARK)]
    if name.startswith('Folder'):
        body = union(box(1, 4, 18, 15, 1), box(1, 2, 8, 5, 1))
        layers = [(body, (150, 110, 40)), (lambda x, y: body(x, y) + 1, (236, 196, 96))]
        if name == 'FolderOpen':
            flap = triangle(4, 7, 18.5, 7, 15, 15, 0.5)
            layers += [(union(flap, box(1.5, 13, 15, 15)), (150, 110, 40)),
                       (lambda x, y: flap(x, y) + 1, (250, 222, 140))]
        return layers
    if name.startswith('DiscloseChevronXP'):
        down = name.endswith('Down')
        return [(circle(9, 9.5, 8.5), EDGE), (circle(9, 9.5, 7.5), LIGHT),
                (union(chevron(9, 7.5, 3, down, 0.8), chevron(9, 11.5, 3, down, 0.8)), ACCENT)]
    if name.startswith('DiscloseChevron'):
        down = name.endswith('Down')
        return [(union(chevron(8.5, 6, 3.5, down, 0.9), chevron(8.5, 10, 3.5, down, 0.9)), DARK)]
    if name == 'DiscloseRight':
        return [(triangle(4, 2, 10, 6.5, 4, 11, 0.3), DARK)]
    if name == 'DiscloseDown':
        return [(triangle(2, 4, 11, 4, 6.5, 10, 0.3), DARK)]
    if name == 'Eye':
        lens = lambda x, y: max(circle(7, 12, 8.5)(x, y), circle(7, 2, 8.5)(x, y))  # noqa: E731
        return [(lens, DARK), (lambda x, y: lens(x, y) + 1, LIGHT), (circle(7, 7, 2.5), DARK)]
    if name == 'New':
        sheet = union(box(2.5, 1.5, 11.5, 12.5))
        return [(sheet, EDGE), (lambda x, y: sheet(x, y) + 1, LIGHT),
                (triangle(8.5, 1.5, 11.5, 1.5, 11.5, 4.5, 0), EDGE)]
    if name == 'Trash':
        can = union(box(3, 4, 11, 13, 1))
        return [(box(2, 2, 12, 3.5), DARK), (box(5.5, 0.5, 8.5, 2.5), DARK), (can, DARK),
                (lambda x, y: can(x, y) + 1, LIGHT),
                (union(segment(5.5, 6, 5.5, 11, 0.4), segment(8.5, 6, 8.5, 11, 0.4)), DARK)]
    if name.startswith('Tb2Front') or name.startswith('Tb2Back'):
        front = name.startswith('Tb2Front')
        part = name[len('Tb2Front'):] if front else name[len('Tb2Back'):]
        part = part.replace('Fill', '') or 'Center'
        return tab(w, h, part, front)
    if name == 'Tb2Cycle':
        return [(union(triangle(1, 1, 8, 1, 4.5, 5, 0), triangle(1, 10, 8, 10, 4.5, 6, 0)), DARK)]
    if name in ('Tb2FlyoutShape', 'Tb2FlyoutShapeFill'):
        shape = union(box(0.5, 0.5, 36.5, 12.5, 3))
        return [(shape, EDGE), (lambda x, y: shape(x, y) + 1, FACE),
                (triangle(26, 5, 32, 5, 29, 8.5, 0), DARK)]
    if name == 'VYLFlyout':
        # The standard flyout mark of menu buttons: a small downward arrow.
        return [(triangle(5, 4.5, 13, 4.5, 9, 9, 0.2), DARK)]
    if name == 'Tb2OptionFlyout':
        return [(union(box(1, 1.5, 7, 2.5), box(1, 4.5, 7, 5.5), box(1, 7.5, 7, 8.5)), DARK),
                (triangle(8.5, 4, 12.5, 4, 10.5, 7, 0), DARK)]
    if name.startswith('PopupDnArrow') or name.startswith('PopupUpArrow') or \
            name.startswith('PopupLfArrow') or name.startswith('PopupRtArrow'):
        direction = name[5:7]
        inset = 2 if name.endswith('Lg') else 3
        return [(arrow(direction, w, h, inset), DARK)]
    if name.startswith('Slider') and 'Button' in name:
        direction = name.split('Button')[0][-2:]
        return thumb(direction, w, h)
    if name == 'Dial':
        return [(circle(18, 18, 17.5), EDGE), (circle(18, 18, 16.5), FACE),
                (circle(18, 18, 13), (196, 196, 196)), (circle(18, 18, 12), LIGHT),
                (segment(18, 7, 18, 12, 0.9), DARK)]
    if name == 'DialHub':
        return [(circle(1.5, 1.5, 1.6), DARK)]
    if name == 'BSB1H_Track':
        return [(box(-1, 0, 2, 15), (226, 226, 226)), (box(-1, 0, 2, 1), EDGE),
                (box(-1, 14, 2, 15), EDGE)]
    if name == 'BSB1V_Track':
        return [(box(0, -1, 15, 2), (226, 226, 226)), (box(0, -1, 1, 2), EDGE),
                (box(14, -1, 15, 2), EDGE)]
    if name.startswith('BSB1H_Thumb') or name.startswith('SBH_Thumb'):
        piece = name.split('Thumb')[1]
        x0 = 0.5 if piece == 'Left' else -3
        x1 = w - 0.5 if piece == 'Right' else w + 3
        shape = box(x0, 1.5, x1, h - 1.5, 1.5)
        return [(shape, EDGE), (lambda x, y: shape(x, y) + 1, FACE)]
    if name.startswith('BSB1V_Thumb') or name.startswith('SBV_Thumb'):
        piece = name.split('Thumb')[1]
        y0 = 0.5 if piece == 'Top' else -3
        y1 = h - 0.5 if piece == 'Bottom' else h + 3
        shape = box(1.5, y0, w - 1.5, y1, 1.5)
        return [(shape, EDGE), (lambda x, y: shape(x, y) + 1, FACE)]
    if name == 'BSB1H_Grip':
        return [(union(*[box(x, 0.5, x + 1, 4.5) for x in (0, 3, 6)]), EDGE)]
    if name == 'BSB1V_Grip':
        return [(union(*[box(0.5, y, 4.5, y + 1) for y in (0, 3, 6)]), EDGE)]
    if name.startswith('BSB1') and 'Btn' in name:
        direction = {'Left': 'Lf', 'Right': 'Rt', 'Up': 'Up', 'Down': 'Dn'}[name.split('Btn')[1]]
        return button_face(w, h) + [(arrow(direction, w, h, 3), DARK)]
    if name in ('SBH_Background', 'SBV_Background'):
        return [(box(-1, -1, w + 1, h + 1), (232, 232, 232))]
    if name.startswith('SB') and 'Btn' in name:
        direction = {'Left': 'Lf', 'Right': 'Rt', 'Up': 'Up', 'Down': 'Dn'}[name.split('Btn')[1]]
        return button_face(w, h, 1) + [(arrow(direction, w, h, 2), DARK)]
    if name == 'IconTabBox':
        return [(box(0.5, 0.5, 21.5, 21.5, 2), (90, 90, 90)),
                (box(1.5, 1.5, 20.5, 20.5, 1), (236, 236, 236))]
    if name == 'IconTabFlyout':
        return [(triangle(3, 1, 11, 1, 7, 6, 0.2), (70, 70, 70))]
    if name.startswith('IconTabFill'):
        return []  # a gradient, see shade()
    raise KeyError(name)


# ---- States ----

def mix(a, b, t):
    return tuple(int(round(a[i] + (b[i] - a[i]) * t)) for i in range(3))


def state_color(color, state):
    if state == 'P':
        return tuple(int(round(c * 0.78)) for c in color)
    if state == 'R':
        return mix(color, ACCENT, 0.3)
    if state == 'I':
        grey = int(round(0.3 * color[0] + 0.59 * color[1] + 0.11 * color[2]))
        return mix((grey, grey, grey), (200, 200, 200), 0.5)
    return color


# ---- Rendering ----

def render(w, h, layers, state):
    """Rows of (r, g, b, a) floats 0-255 with coverage as alpha."""
    pixels = []
    for py in range(h):
        row = []
        for px in range(w):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(SUB):
                for sx in range(SUB):
                    x = px + (sx + 0.5) / SUB
                    y = py + (sy + 0.5) / SUB
                    c = None
                    for shape, color in layers:
                        if shape(x, y) <= 0:
                            c = color
                    if c is not None:
                        c = state_color(c, state)
                        acc[0] += c[0]
                        acc[1] += c[1]
                        acc[2] += c[2]
                        acc[3] += 1
            if acc[3] == 0:
                row.append((0, 0, 0, 0))
            else:
                a = acc[3] / (SUB * SUB)
                row.append((acc[0] / acc[3], acc[1] / acc[3], acc[2] / acc[3], a * 255))
        pixels.append(row)
    return pixels


def shade(name, h):
    """The tab fills: grey ramps whose alpha keeps the top edge soft."""
    rows = []
    for y in range(h):
        t = y / float(h - 1)
        if name == 'IconTabFillBottom':
            t = 1 - t
        grey = 250 - 50 * t if name == 'IconTabFillTopFront' else 230 - 60 * t
        alpha = 255 if y > 0 else 160
        rows.append([(grey, grey, grey, alpha)])
    return rows


def png(w, h, kind, pixels):
    def channel(v):
        return max(0, min(255, int(round(v))))
    raw = bytearray()
    for row in pixels:
        raw.append(0)
        for (r, g, b, a) in row:
            if kind == 'rgba':
                raw += bytes((channel(r), channel(g), channel(b), channel(a)))
            else:
                grey = channel(0.299 * r + 0.587 * g + 0.114 * b)
                if kind == 'grey':
                    # Fill masks: the covered part of the shape, white.
                    raw.append(channel(a))
                else:
                    raw += bytes((grey, channel(a)))
    color_type = {'rgba': 6, 'grey': 0, 'greya': 4}[kind]

    def chunk(tag, data):
        body = tag + data
        return struct.pack('>I', len(data)) + body + struct.pack('>I', zlib.crc32(body) & 0xFFFFFFFF)
    header = struct.pack('>IIBBBBB', w, h, 8, color_type, 0, 0, 0)
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', header) +
            chunk(b'IDAT', zlib.compress(bytes(raw), 9)) + chunk(b'IEND', b''))


STATE_TYPES = {'N': 'PICN', 'P': 'PICP', 'R': 'PICR', 'I': 'PICI'}

# The 24-patch chart of the editor's Chart tab, row by row: the program's
# own target colours (the averaged data set under D50), shown in sRGB.
CHART_PATCHES = [
    (117, 82, 68), (199, 148, 129), (92, 123, 157), (90, 108, 64), (131, 128, 175), (94, 190, 172),
    (223, 124, 45), (69, 92, 168), (199, 84, 97), (92, 60, 103), (159, 189, 63), (231, 162, 38),
    (38, 63, 147), (68, 148, 73), (181, 48, 56), (240, 200, 22), (193, 84, 149), (0, 135, 168),
    (246, 245, 240), (201, 202, 201), (161, 162, 161), (120, 121, 121), (83, 85, 85), (50, 50, 51),
]


def chart(w, h, rows=4, columns=6, margin=6, gap=4):
    """A dark card with the patches in a grid, edges antialiased."""
    card = (24, 24, 24)
    pw = (w - 2 * margin - (columns - 1) * gap) / columns
    ph = (h - 2 * margin - (rows - 1) * gap) / rows
    pixels = []
    for y in range(h):
        row = []
        for x in range(w):
            color = card
            cover = 0.0
            for sy in range(SUB):
                for sx in range(SUB):
                    px = x + (sx + 0.5) / SUB - margin
                    py = y + (sy + 0.5) / SUB - margin
                    c, r = int(px // (pw + gap)), int(py // (ph + gap))
                    if 0 <= c < columns and 0 <= r < rows and \
                            px - c * (pw + gap) < pw and py - r * (ph + gap) < ph:
                        cover += 1
                        color = CHART_PATCHES[r * columns + c]
            t = cover / (SUB * SUB)
            row.append(tuple(card[i] + (color[i] - card[i]) * t for i in range(3)) + (255,))
        pixels.append(row)
    return pixels


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, 'wb') as f:
        f.write(data)


def main():
    out = os.path.join(ROOT, 'resources')
    for name, w, h in SINGLES:
        write(os.path.join(out, 'PNGF', name.upper() + '.PNG'),
              png(w, h, 'rgba', render(w, h, figure(name, w, h), 'N')))
    for name, w, h in SINGLE_GREYA:
        write(os.path.join(out, 'PNGF', name.upper() + '.PNG'), png(w, h, 'greya', shade(name, h)))
    write(os.path.join(out, 'PICN', 'COLORCHECKER24.PNG'), png(200, 134, 'rgba', chart(200, 134)))
    for name, w, h, kind, states in SETS:
        layers = figure(name, w, h)
        for state in states:
            write(os.path.join(out, STATE_TYPES[state], name.upper() + '.PNG'),
                  png(w, h, kind, render(w, h, layers, state)))
    return 0


if __name__ == '__main__':
    sys.exit(main())
