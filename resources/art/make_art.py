#!/usr/bin/env python3
"""Writes the SVG sources of Varnelle's artwork: the 1448 x 1086 pond
illustration (plim_tape.svg) and the 760 x 190 footer (plim_footer.svg).

Usage: make_art.py OUTPUT_DIR. Plain Python 3, no packages; make_art.sh
renders the SVGs and cuts the reel pictures.

Geometry the editor relies on (illustration pixels unless noted):
- reel eyes centred at (502, 309) and (985, 309), radius 136; everything
  inside those circles turns with the reel, so only reel parts go there;
- white labels WIDTH (671-793, 720-750), FILTER (648-816, 835-865) and
  Jump Vol (667-793, 1054-1083) need dark paper behind them;
- the ink frequency labels (535-932, 918-950) need light paper;
- the preset bar, PING PONG, SAVE, DELETE and OUT (y 34-78) and the COMP
  corner (1305-1448, 100-275) stay calm;
- footer (its own pixels): ring eyes around the knobs at x 148, 303, 457,
  612, y 95; ink names and values in y 1-32.
"""

import math
import os
import sys

sys.dont_write_bytecode = True
from paper import Doc, ellipse_pts, catmull, fmt

INK = "#354b47"
PINK = "#e7baa7"
PAPER = "#eee1c5"
CREAM2 = "#f1e5cb"
TEAL = "#3e7770"
TEAL2 = "#45a49b"
ORANGE = "#eaaa60"
BROWN = "#4b2b20"

# muted, paper-like greens
SKIN = "#93b09b"        # the creature
SKIN_DARK = "#7d9c88"
ARM = "#86a58f"
SOCKET = "#5f8577"
MOUTH = "#2b3937"
TONGUE = "#5b3429"
REED1 = "#8e9b6a"
REED2 = "#6f8459"
REED3 = "#a4ad82"
REED4 = "#5c7257"
PAD1 = "#7f9c70"
PAD2 = "#6a8a63"
WATER1 = "#a9c2b8"
WATER2 = "#86aaa1"
WATER3 = "#6f958d"
BLUSH = "#dd9c88"
CATTAIL = "#6e4634"

LEFT_EYE = (502, 309)
RIGHT_EYE = (985, 309)
REEL_R = 136


def rect_pts(x0, y0, x1, y1, rot=0.0):
    cx, cy = (x0 + x1) / 2, (y0 + y1) / 2
    c, s = math.cos(rot), math.sin(rot)
    out = []
    for x, y in ((x0, y0), (x1, y0), (x1, y1), (x0, y1)):
        dx, dy = x - cx, y - cy
        out.append((cx + dx * c - dy * s, cy + dx * s + dy * c))
    return out


def blade(base, tip, width, bend):
    """Reed leaf: a long tapered strip from base to tip, curved sideways."""
    (bx, by), (tx, ty) = base, tip
    length = math.hypot(tx - bx, ty - by)
    ux, uy = (tx - bx) / length, (ty - by) / length
    nx, ny = -uy, ux
    left, right = [], []
    for i in range(13):
        t = i / 12
        off = bend * math.sin(t * math.pi * 0.8) * t
        w = width * (1 - t) ** 0.8 / 2
        x, y = bx + ux * length * t + nx * off, by + uy * length * t + ny * off
        left.append((x + nx * w, y + ny * w))
        right.append((x - nx * w, y - ny * w))
    return left + [right[-1]] + list(reversed(right[:-1]))


def reel(doc, cx, cy, seed_turn):
    """The tape-reel eye: rim, dark gap, brown tape pack, three spokes and a
    notched hub, all inside the 136-pixel circle that the editor turns."""
    # the reel's own disc, with its shadow falling outside the circle
    doc.piece(ellipse_pts(cx, cy, 133, 133), "#d9cfb6", torn=False, shadow=1.0, wobble=0.6, tear=0.2)
    doc.piece(ellipse_pts(cx, cy, 119, 119), "#2f3634", torn=False, shadow=0.0, wobble=0.5, tear=0.2, grain=0.7)
    # wound tape, with a few wrap lines
    doc.piece(ellipse_pts(cx, cy, 96, 96), BROWN, torn=False, shadow=0.35, wobble=0.8, tear=0.3, grain=1.2)
    doc.ink([(ellipse_pts(cx, cy, r, r, n=90), w, True) for r, w in ((83, 1.1), (70, 1.4), (57, 1.0))],
            color="#7a4b38", opacity=0.8)
    # three spokes, fixed to the rim, so turning shows clearly
    for k in range(3):
        a = seed_turn + k * 2 * math.pi / 3
        c, s = math.cos(a), math.sin(a)
        pts = []
        for (u, v) in ((30, -17), (124, -26), (124, 26), (30, 17)):
            pts.append((cx + u * c - v * s, cy + u * s + v * c))
        doc.piece(pts, "#e6dcc2", torn=False, shadow=0.45, wobble=0.8, tear=0.3)
    # hub with three square notches and a centre hole
    doc.piece(ellipse_pts(cx, cy, 40, 40), PAPER, torn=False, shadow=0.5, wobble=0.5, tear=0.2)
    holes = []
    for k in range(3):
        a = seed_turn + math.pi / 3 + k * 2 * math.pi / 3
        hx, hy = cx + 25 * math.cos(a), cy + 25 * math.sin(a)
        holes.append((ellipse_pts(hx, hy, 6.5, 6.5, n=20), 0, True))
        doc.raw('<circle cx="%s" cy="%s" r="6.5" fill="#2f3634"/>' % (fmt(hx), fmt(hy)))
    doc.raw('<circle cx="%s" cy="%s" r="9" fill="#2f3634"/>' % (fmt(cx), fmt(cy)))
    doc.ink([(ellipse_pts(cx, cy, 132, 132, n=110), 4.2, True),
             (ellipse_pts(cx, cy, 118, 118, n=100), 2.0, True),
             (ellipse_pts(cx, cy, 40, 40, n=40), 2.2, True),
             (ellipse_pts(cx, cy, 9.5, 9.5, n=20), 1.6, True)])
    # pencil marks on the rim: they turn with the reel
    marks = []
    for k in range(12):
        a = seed_turn + k * math.pi / 6 + 0.26
        marks.append(([(cx + 121 * math.cos(a), cy + 121 * math.sin(a)),
                       (cx + 130 * math.cos(a), cy + 130 * math.sin(a))], 2.0, False))
    doc.ink(marks, opacity=0.55)


def illustration():
    W, H = 1448, 1086
    doc = Doc(W, H, seed=117)
    doc.ink_scale = 1.3
    rnd = doc.rnd
    doc.raw('<rect width="%d" height="%d" fill="%s"/>' % (W, H, PINK))
    # sky: a few broad torn sheets in nearby pinks and a low warm sun
    doc.piece([(-30, -30), (760, -30), (700, 330), (-30, 420)], "#ebc4b2", shadow=0.6, grain=0.9)
    doc.piece([(640, -30), (1480, -30), (1480, 380), (820, 300)], "#e4b4a1", shadow=0.6, grain=0.9)
    doc.piece(ellipse_pts(175, 235, 78, 78), "#e9b47c", shadow=0.8)
    doc.ink([(ellipse_pts(175, 235, 60, 60, n=60, start=0.5)[:38], 2.0, False)], opacity=0.55)
    doc.piece([(-30, 330), (420, 300), (460, 420), (-30, 470)], "#dfaf9d", shadow=0.5, grain=0.9)
    doc.piece([(1040, 300), (1480, 260), (1480, 430), (1060, 420)], "#dcab99", shadow=0.5, grain=0.9)

    # pond
    doc.piece([(-30, 600), (500, 570), (1000, 590), (1480, 560), (1480, 1120), (-30, 1120)], WATER1, shadow=0.7,
              fibre_dir=(0.04, 0.5))
    doc.piece([(-30, 760), (460, 730), (1020, 760), (1480, 720), (1480, 1120), (-30, 1120)], WATER2, shadow=0.7,
              fibre_dir=(0.03, 0.45))
    doc.piece([(-30, 930), (520, 910), (980, 930), (1480, 900), (1480, 1120), (-30, 1120)], WATER3, shadow=0.6,
              fibre_dir=(0.03, 0.45))
    # paper ripples on the water
    for (cx, cy, rx, ry) in ((250, 700, 120, 18), (1240, 690, 130, 20), (120, 850, 90, 14), (1350, 840, 80, 13),
                             (380, 1000, 70, 11)):
        outer = ellipse_pts(cx, cy, rx, ry, n=60)
        doc.piece(outer[33:] + outer[:3], "#c9dbd2", torn=False, shadow=0.3, wobble=0.5, tear=0.2, specks=False)

    # far reeds
    def reed_cluster(x0, x1, top_min, top_max, colours, count, lean):
        for _ in range(count):
            bx = rnd.uniform(x0, x1)
            tip = (bx + rnd.uniform(-60, 60) + lean, rnd.uniform(top_min, top_max))
            doc.piece(blade((bx, 1110), tip, rnd.uniform(22, 38), rnd.uniform(-40, 40)), rnd.choice(colours),
                      torn=rnd.random() < 0.5, shadow=0.7, wobble=1.4, tear=0.7)

    reed_cluster(-20, 300, 230, 430, (REED1, REED3, REED4), 7, 20)
    reed_cluster(1170, 1460, 330, 470, (REED1, REED3, REED4), 7, -20)
    # cattails
    for (x, top, lean) in ((95, 300, 10), (235, 370, -14), (1250, 360, 12), (1395, 330, -10)):
        doc.piece(blade((x, 1110), (x + lean, top), 11, 8), REED2, torn=False, shadow=0.6, wobble=0.6)
        doc.piece(ellipse_pts(x + lean * 0.93, top + 62, 17, 50, rot=lean * 0.004), CATTAIL, shadow=0.8, wobble=1.5)
        doc.ink([([(x + lean * 0.9, top + 18), (x + lean * 0.93 + 2, top + 62), (x + lean * 0.95, top + 100)], 2.0, False)],
                color="#3a241b", opacity=0.5)
    reed_cluster(-30, 250, 520, 660, (REED2, REED1, REED4), 5, 30)
    reed_cluster(1220, 1470, 540, 660, (REED2, REED1, REED4), 5, -30)

    # lily pads
    def pad(cx, cy, rx, ry, colour, notch):
        pts = ellipse_pts(cx, cy, rx, ry, n=90, start=notch)
        pts = [(cx + (x - cx) * 0.15, cy + (y - cy) * 0.15) if i == 0 else (x, y) for i, (x, y) in enumerate(pts)]
        doc.piece(pts[:-4] + [pts[0]], colour, shadow=0.9, wobble=2.0)
        veins = []
        for k in range(5):
            a = notch + 0.9 + k * 1.05
            veins.append(([(cx, cy), (cx + rx * 0.75 * math.cos(a), cy + ry * 0.75 * math.sin(a))], 1.8, False))
        doc.ink(veins, opacity=0.45)
        doc.ink([(ellipse_pts(cx, cy, rx * 0.98, ry * 0.98, n=80, start=notch)[6:76], 2.6, False)], opacity=0.8)

    pad(170, 960, 150, 56, PAD1, 0.5)
    pad(1290, 985, 150, 54, PAD2, 2.4)
    pad(70, 1060, 110, 40, PAD2, 1.5)
    pad(1170, 1065, 100, 34, PAD1, -0.6)
    # a pond flower on the right pad
    for k in range(7):
        a = -math.pi / 2 + (k - 3) * 0.42
        px, py = 1300 + 34 * math.cos(a), 950 + 26 * math.sin(a)
        doc.piece(ellipse_pts(px, py, 34, 14, rot=a), "#f0d9c4" if k % 2 else "#e8bfa9", torn=False, shadow=0.5,
                  wobble=1.0)
    doc.piece(ellipse_pts(1300, 955, 18, 11), ORANGE, shadow=0.5)

    # --- the creature -------------------------------------------------
    # body and arms
    doc.piece(ellipse_pts(742, 850, 372, 420), SKIN, shadow=1.2, wobble=4.0)
    doc.piece([(380, 800), (440, 1130), (340, 1130), (352, 900)], SKIN_DARK, shadow=0.4, wobble=3.0)
    doc.piece([(1110, 790), (1134, 900), (1146, 1130), (1050, 1130)], SKIN_DARK, shadow=0.4, wobble=3.0)
    doc.ink([(ellipse_pts(742, 850, 368, 416, n=160, start=-0.1)[:40], 5.0, False),
             (ellipse_pts(742, 850, 368, 416, n=160, start=2.2)[:30], 5.0, False)])
    doc.piece(ellipse_pts(744, 400, 520, 236), SKIN, shadow=1.2, wobble=4.0)
    doc.ink([(ellipse_pts(744, 400, 516, 232, n=200, start=0.35)[:72], 5.5, False),
             (ellipse_pts(744, 400, 516, 232, n=200, start=2.75)[:30], 4.5, False),
             (ellipse_pts(744, 400, 516, 232, n=200, start=5.9)[:22], 4.5, False)])
    # eye bumps, socket rings
    for (ex, ey) in (LEFT_EYE, RIGHT_EYE):
        doc.piece(ellipse_pts(ex, ey, 176, 172), SKIN, shadow=1.0, wobble=2.5)
    for (ex, ey) in (LEFT_EYE, RIGHT_EYE):
        doc.piece(ellipse_pts(ex + 2, ey + 2, 154, 152), SOCKET, shadow=0.8, wobble=1.8)
    # freckles
    for (x, y, r) in ((300, 410, 17), (338, 455, 11), (285, 465, 9), (1188, 420, 16), (1160, 470, 10),
                      (1215, 468, 8), (640, 170, 9)):
        doc.piece(ellipse_pts(x, y, r, r * 0.85), SKIN_DARK, torn=False, shadow=0.35, wobble=0.8, specks=False)
    # cheeks
    doc.piece(ellipse_pts(365, 505, 62, 36, rot=-0.2), BLUSH, shadow=0.5, wobble=2.0)
    doc.piece(ellipse_pts(1120, 505, 62, 36, rot=0.2), BLUSH, shadow=0.5, wobble=2.0)
    # nose dots above the BURN plate
    doc.ink([([(708, 476), (714, 480), (718, 478)], 6.0, False), ([(752, 478), (757, 481), (762, 476)], 6.0, False)])

    # the long singing mouth, then the belly column below it
    mouth = [(582, 566), (640, 590), (735, 600), (830, 590), (888, 566), (872, 620), (858, 700), (852, 820),
             (856, 1000), (862, 1120), (610, 1120), (614, 1000), (618, 820), (612, 700), (598, 620)]
    doc.piece(catmull(mouth, 4, closed=True), MOUTH, torn=False, shadow=0.0, wobble=1.5, tear=0.4, grain=0.8)
    doc.piece(catmull([(625, 1120), (640, 1020), (700, 985), (770, 985), (830, 1020), (846, 1120)], 4, closed=True),
              TONGUE, torn=False, shadow=0.0, wobble=1.2, grain=0.9)
    # two buck teeth
    doc.piece([(698, 592), (731, 598), (729, 626), (700, 624)], PAPER, torn=False, shadow=0.6)
    doc.piece([(737, 598), (770, 592), (768, 623), (739, 626)], PAPER, torn=False, shadow=0.6)
    doc.ink([(catmull(mouth, 4, closed=True)[:18], 5.5, False),
             ([(582, 566), (598, 620), (612, 700), (618, 820), (614, 1000), (610, 1090)], 4.0, False),
             ([(888, 566), (872, 620), (858, 700), (852, 820), (856, 1000), (862, 1090)], 4.5, False),
             ([(565, 552), (582, 566), (578, 586)], 4.0, False), ([(905, 552), (888, 566), (893, 586)], 4.0, False)])

    # arms reaching down to the hands that hold the frequency strip
    for sgn in (1, -1):
        arm = [(420, 650), (352, 770), (338, 890), (392, 1000), (478, 985), (432, 885), (444, 785), (494, 700)]
        arm = [(x if sgn > 0 else 1486 - x, y) for x, y in arm]
        doc.piece(catmull(arm, 4, closed=True), ARM, shadow=1.0, wobble=2.0)
        doc.ink([(catmull(arm[:4], 6), 4.5, False), (catmull(arm[4:], 6), 3.0, False)])
    # the paper strip behind the frequency labels
    doc.piece(rect_pts(506, 906, 964, 962, rot=-0.004), CREAM2, torn=True, shadow=1.0, wobble=2.0, tear=1.0,
              fibre_dir=(0.5, 0.03))
    # hands: mittens under the strip ends, three fingers curled over its face
    for sgn in (1, -1):
        hx = 466 if sgn > 0 else 950
        doc.piece(ellipse_pts(hx, 1002, 98, 64), ARM, shadow=1.1, wobble=2.5)
        doc.ink([(ellipse_pts(hx, 1002, 96, 62, n=90, start=(0.9 if sgn > 0 else 2.3))[:40], 4.0, False)])
        fingers = []
        for k, fx in enumerate((505, 527, 549)):
            x = fx if sgn > 0 else 1470 - fx
            doc.piece(ellipse_pts(x, 948 + k * 3, 12, 27), ARM, shadow=0.8, wobble=1.0, torn=False)
            fingers.append((ellipse_pts(x, 948 + k * 3, 12, 27, n=40, start=3.6)[:26], 2.4, False))
        doc.ink(fingers)

    # ink outlines of head and eye bumps, varying weight
    doc.ink([(ellipse_pts(502, 309, 174, 170, n=140, start=3.2)[:62], 5.0, False),
             (ellipse_pts(985, 309, 174, 170, n=140, start=3.75)[:62], 5.0, False),
             (ellipse_pts(502, 309, 160, 158, n=140, start=3.7)[:40], 2.5, False),
             (ellipse_pts(985, 309, 160, 158, n=140, start=4.2)[:40], 2.5, False)])
    # lashes on the eye bumps
    lashes = []
    for (ex, ey, base) in ((502, 309, -2.45), (985, 309, -0.69)):
        for k in range(3):
            a = base + (k - 1) * 0.22
            lashes.append(([(ex + 170 * math.cos(a), ey + 168 * math.sin(a)),
                            (ex + 200 * math.cos(a + 0.04), ey + 198 * math.sin(a + 0.04))], 4.0, False))
    doc.ink(lashes)

    # reels last, so nothing else lies inside the turning circles
    reel(doc, *LEFT_EYE, seed_turn=-0.35)
    reel(doc, *RIGHT_EYE, seed_turn=0.45)

    # two paper notes drifting out of the song, in the free sky on the right
    for (nx, ny, sc, col) in ((1215, 215, 1.0, INK), (1262, 312, 0.8, "#6e4634")):
        doc.piece(ellipse_pts(nx, ny, 17 * sc, 12 * sc, rot=-0.45), col, torn=False, shadow=0.7, wobble=0.5,
                  specks=False)
        doc.ink([([(nx + 14 * sc, ny - 4 * sc), (nx + 15 * sc, ny - 40 * sc), (nx + 16 * sc, ny - 72 * sc)], 4.2 * sc, False),
                 ([(nx + 16 * sc, ny - 72 * sc), (nx + 30 * sc, ny - 56 * sc), (nx + 36 * sc, ny - 36 * sc)], 5.0 * sc, False)],
                color=col)

    # calm paper: the strip under the preset bar and the COMP corner
    doc.piece([(-20, 16), (640, 20), (636, 98), (-20, 94)], PAPER, shadow=1.0, wobble=2.0, fibre_dir=(0.5, 0.03))
    doc.piece([(610, 15), (1470, 12), (1470, 97), (614, 99)], CREAM2, shadow=1.0, wobble=2.0, fibre_dir=(0.5, 0.03))
    doc.piece(rect_pts(1292, 92, 1446, 286, rot=0.02), PAPER, shadow=1.0, wobble=2.2, fibre_dir=(0.03, 0.5))
    # a small dragonfly in the free sky on the left
    dx, dy = 250, 150
    for (ax, ay, rot) in ((-26, -8, -0.35), (26, -8, 0.35), (-22, 8, 0.25), (22, 8, -0.25)):
        doc.piece(ellipse_pts(dx + ax, dy + ay, 26, 8, rot=rot), "#cfe0da", torn=False, shadow=0.4, wobble=0.6,
                  specks=False)
    doc.ink([([(dx, dy - 16), (dx + 1, dy + 10), (dx - 2, dy + 46)], 6.0, False)])
    doc.raw('<circle cx="%d" cy="%d" r="5" fill="%s"/>' % (dx, dy - 16, INK))

    doc.grain_overlay(0.8)
    return doc


def footer():
    W, H = 760, 190
    doc = Doc(W, H, seed=4117)
    rnd = doc.rnd
    doc.raw('<rect width="%d" height="%d" fill="%s"/>' % (W, H, PINK))
    doc.piece([(-20, 120), (380, 110), (780, 125), (780, 210), (-20, 210)], WATER2, shadow=0.6, fibre_dir=(0.04, 0.5))
    doc.piece([(-20, 160), (380, 150), (780, 158), (780, 210), (-20, 210)], WATER3, shadow=0.5, fibre_dir=(0.04, 0.5))
    # reeds at the two ends
    for (x0, x1, lean) in ((-10, 60, 10), (700, 770, -10)):
        for _ in range(4):
            bx = rnd.uniform(x0, x1)
            doc.piece(blade((bx, 200), (bx + lean + rnd.uniform(-15, 15), rnd.uniform(30, 80)), rnd.uniform(12, 18),
                            rnd.uniform(-14, 14)), rnd.choice((REED1, REED3, REED4)), shadow=0.5, wobble=0.8, tear=0.5)
    # label strip: calm cream paper behind the knob names and values
    doc.piece([(62, -6), (700, -4), (698, 34), (64, 33)], PAPER, shadow=0.7, wobble=1.2, tear=0.8,
              fibre_dir=(0.5, 0.03))

    faces = ((148, 303, "#9db596", "#819f84", "#5f8577"), (457, 612, "#d8b184", "#c39a6f", "#8b6a52"))
    for (lx, rx, skin, dark, ring) in faces:
        cx = (lx + rx) / 2
        doc.piece(ellipse_pts(cx, 150, 150, 92), skin, shadow=0.8, wobble=2.4)
        for ex in (lx, rx):
            doc.piece(ellipse_pts(ex, 95, 60, 58), skin, shadow=0.6, wobble=1.6)
        for ex in (lx, rx):
            doc.piece(ellipse_pts(ex, 95, 54, 54), ring, shadow=0.6, wobble=1.0, torn=False)
            doc.piece(ellipse_pts(ex, 95, 42, 42), "#ddcdaa", shadow=0.0, wobble=0.5, torn=False, grain=0.6)
        doc.ink([(ellipse_pts(lx, 95, 54, 54, n=80), 2.2, True), (ellipse_pts(rx, 95, 54, 54, n=80), 2.2, True),
                 (ellipse_pts(lx, 95, 42, 42, n=70), 1.2, True), (ellipse_pts(rx, 95, 42, 42, n=70), 1.2, True),
                 (ellipse_pts(lx, 95, 59, 57, n=90, start=3.3)[:24], 2.6, False),
                 (ellipse_pts(rx, 95, 59, 57, n=90, start=4.9)[:24], 2.6, False),
                 ([(cx - 8, 142), (cx - 6, 145)], 3.4, False), ([(cx + 6, 145), (cx + 8, 142)], 3.4, False),
                 ([(cx - 30, 160), (cx - 10, 174), (cx + 10, 175), (cx + 30, 161)], 3.0, False)])
        # highlights on the rings, blush under them
        for ex in (lx, rx):
            doc.raw('<ellipse cx="%s" cy="59" rx="7" ry="4" fill="#fbf3e3" opacity="0.8" transform="rotate(-20 %s 59)"/>'
                    % (fmt(ex - 26), fmt(ex - 26)))
        if skin != "#9db596":
            for (fx, fy, r) in ((cx - 18, 122, 6), (cx + 14, 116, 4.5), (cx + 2, 130, 3.5), (lx - 62, 150, 5),
                                (rx + 60, 146, 6), (rx + 52, 162, 4)):
                doc.piece(ellipse_pts(fx, fy, r, r * 0.85), dark, torn=False, shadow=0.3, wobble=0.4, specks=False)
        doc.piece(ellipse_pts(lx - 28, 168, 24, 12), BLUSH, shadow=0.3, wobble=1.0, specks=False)
        doc.piece(ellipse_pts(rx + 28, 168, 24, 12), BLUSH, shadow=0.3, wobble=1.0, specks=False)
    doc.grain_overlay(0.6)
    return doc


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "."
    os.makedirs(out, exist_ok=True)
    for name, doc in (("plim_tape.svg", illustration()), ("plim_footer.svg", footer())):
        with open(os.path.join(out, name), "w") as f:
            f.write(doc.svg())


if __name__ == "__main__":
    main()
