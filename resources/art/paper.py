"""Paper-collage drawing kit: builds SVG documents whose pieces look like torn
or cut coloured paper (rough outline, pale torn rim, fibre grain, soft shadow)
and whose ink lines wobble and change weight.

Every random choice comes from a seeded random.Random, and every noise filter
carries a fixed seed, so the same script always writes the same SVG and
rsvg-convert always renders the same pixels.
"""

import math
import random


def fmt(v):
    return ("%.1f" % v).rstrip("0").rstrip(".")


def path_d(points, closed=True):
    out = "M" + " ".join(fmt(x) + "," + fmt(y) for x, y in points)
    return out + ("Z" if closed else "")


class Wave:
    """Smooth periodic 1-D value noise on [0, 1): cosine-interpolated knots."""

    def __init__(self, rnd, knots):
        self.values = [rnd.uniform(-1.0, 1.0) for _ in range(knots)]

    def __call__(self, t):
        n = len(self.values)
        p = (t % 1.0) * n
        i = int(p) % n
        f = p - int(p)
        f = (1 - math.cos(f * math.pi)) / 2
        return self.values[i] * (1 - f) + self.values[(i + 1) % n] * f


def catmull(points, per=8, closed=False):
    """Catmull-Rom spline through the points, `per` samples per segment."""
    pts = list(points)
    n = len(pts)
    out = []
    segs = n if closed else n - 1
    for i in range(segs):
        p0 = pts[(i - 1) % n] if (closed or i > 0) else pts[0]
        p1 = pts[i % n]
        p2 = pts[(i + 1) % n]
        p3 = pts[(i + 2) % n] if (closed or i + 2 < n) else pts[-1]
        for k in range(per):
            t = k / per
            t2, t3 = t * t, t * t * t
            out.append(tuple(
                0.5 * ((2 * p1[j]) + (-p0[j] + p2[j]) * t
                       + (2 * p0[j] - 5 * p1[j] + 4 * p2[j] - p3[j]) * t2
                       + (-p0[j] + 3 * p1[j] - 3 * p2[j] + p3[j]) * t3)
                for j in range(2)))
    if not closed:
        out.append(pts[-1])
    return out


def resample(points, step, closed=True):
    """Points spaced about `step` apart along the outline."""
    pts = list(points) + ([points[0]] if closed else [])
    out = []
    for (x0, y0), (x1, y1) in zip(pts, pts[1:]):
        length = math.hypot(x1 - x0, y1 - y0)
        n = max(1, int(length / step))
        for k in range(n):
            t = k / n
            out.append((x0 + (x1 - x0) * t, y0 + (y1 - y0) * t))
    if not closed:
        out.append(pts[-1])
    return out


def roughen(points, rnd, wobble=3.0, tear=1.2, step=5.0, knots=9):
    """Closed outline with a slow wobble plus fine torn jitter along its normal."""
    pts = resample(points, step)
    n = len(pts)
    wave = Wave(rnd, knots)
    wave2 = Wave(rnd, knots * 4)
    out = []
    for i, (x, y) in enumerate(pts):
        xa, ya = pts[i - 1]
        xb, yb = pts[(i + 1) % n]
        tx, ty = xb - xa, yb - ya
        tl = math.hypot(tx, ty) or 1.0
        nx, ny = ty / tl, -tx / tl
        t = i / n
        d = wobble * wave(t) + wobble * 0.35 * wave2(t) + rnd.uniform(-tear, tear)
        out.append((x + nx * d, y + ny * d))
    return out


def ellipse_pts(cx, cy, rx, ry, rot=0.0, n=None, start=0.0):
    n = n or max(24, int(2 * math.pi * max(rx, ry) / 6))
    c, s = math.cos(rot), math.sin(rot)
    out = []
    for i in range(n):
        a = start + 2 * math.pi * i / n
        x, y = rx * math.cos(a), ry * math.sin(a)
        out.append((cx + x * c - y * s, cy + x * s + y * c))
    return out


def bbox(points):
    xs = [p[0] for p in points]
    ys = [p[1] for p in points]
    return min(xs), min(ys), max(xs), max(ys)


def brush_outline(points, width, rnd, taper=(0.35, 0.35), jitter=1.0, closed=False):
    """Filled outline of an ink stroke along `points` whose weight swells and
    thins like a dipped pen."""
    if closed:
        pts = resample(points, 3.0, closed=True)
    else:
        pts = resample(catmull(points, 10), 3.0, closed=False)
    n = len(pts)
    wave = Wave(rnd, max(4, n // 14))
    wobble = Wave(rnd, max(4, n // 20))
    left, right = [], []
    for i, (x, y) in enumerate(pts):
        a = pts[i - 1] if (closed or i > 0) else pts[i]
        b = pts[(i + 1) % n] if (closed or i < n - 1) else pts[i]
        tx, ty = b[0] - a[0], b[1] - a[1]
        tl = math.hypot(tx, ty) or 1.0
        nx, ny = ty / tl, -tx / tl
        t = i / max(1, n - 1)
        w = width * (1 + 0.45 * wave(t))
        if not closed:
            if t < taper[0]:
                w *= 0.25 + 0.75 * math.sin(t / taper[0] * math.pi / 2)
            if 1 - t < taper[1]:
                w *= 0.2 + 0.8 * math.sin((1 - t) / taper[1] * math.pi / 2)
        off = jitter * wobble(t)
        cx, cy = x + nx * off, y + ny * off
        left.append((cx + nx * w / 2, cy + ny * w / 2))
        right.append((cx - nx * w / 2, cy - ny * w / 2))
    if closed:
        return path_d(left) + path_d(list(reversed(right)))
    return path_d(left + list(reversed(right)))


class Doc:
    def __init__(self, width, height, seed):
        self.w, self.h = width, height
        self.rnd = random.Random(seed)
        self.defs = []
        self.body = []
        self.next_id = 0
        self.ink_scale = 1.0

    def uid(self, prefix):
        self.next_id += 1
        return "%s%d" % (prefix, self.next_id)

    def seed(self):
        return self.rnd.randint(1, 9999)

    # --- filters -------------------------------------------------------
    def paper_filter(self, box, torn=True, shadow=1.0, grain=1.0, fibre_dir=None,
                     rim="#efe5cf"):
        """Filter for one paper piece over the given user-space box: ragged
        edge, pale torn rim (torn pieces), grain and fibres, soft shadow."""
        fid = self.uid("p")
        x0, y0, x1, y1 = box
        m = 26
        s = self.seed()
        fx, fy = fibre_dir or (self.rnd.choice([(0.55, 0.035), (0.035, 0.55), (0.3, 0.06)]))
        edge = 4.5 if torn else 1.6
        parts = [
            '<filter id="%s" filterUnits="userSpaceOnUse" x="%s" y="%s" width="%s" height="%s" '
            'color-interpolation-filters="sRGB">' % (fid, fmt(x0 - m), fmt(y0 - m), fmt(x1 - x0 + 2 * m), fmt(y1 - y0 + 2 * m)),
            '<feTurbulence type="fractalNoise" baseFrequency="0.42" numOctaves="2" seed="%d" result="tear"/>' % s,
            '<feDisplacementMap in="SourceGraphic" in2="tear" scale="%s" xChannelSelector="R" yChannelSelector="G" result="piece"/>' % fmt(edge),
        ]
        top = "piece"
        if torn:
            parts += [
                '<feMorphology in="SourceAlpha" operator="dilate" radius="1.3" result="fat"/>',
                '<feTurbulence type="fractalNoise" baseFrequency="0.3" numOctaves="2" seed="%d" result="tear2"/>' % (s + 1),
                '<feDisplacementMap in="fat" in2="tear2" scale="7" xChannelSelector="G" yChannelSelector="R" result="fatr"/>',
                '<feFlood flood-color="%s"/>' % rim,
                '<feComposite in2="fatr" operator="in" result="rim"/>',
                '<feMerge result="piece2"><feMergeNode in="rim"/><feMergeNode in="piece"/></feMerge>',
            ]
            top = "piece2"
        g = 0.17 * grain
        parts += [
            # speckle: blotchy, a few pixels across so it survives the editor's downscale
            '<feTurbulence type="fractalNoise" baseFrequency="0.22" numOctaves="3" seed="%d" result="n1"/>' % (s + 2),
            '<feColorMatrix in="n1" type="matrix" values="1 0 0 0 0  1 0 0 0 0  1 0 0 0 0  0 0 0 0 1" result="n1g"/>',
            '<feComposite in="%s" in2="n1g" operator="arithmetic" k1="0" k2="1" k3="%s" k4="%s" result="g1"/>' % (top, fmt3(g), fmt3(-g / 2)),
            # mottle: broad, faint unevenness of the pulp
            '<feTurbulence type="fractalNoise" baseFrequency="%s" numOctaves="2" seed="%d" result="n2"/>' % (fmt3(0.012 + 0.01 * abs(fx - fy)), s + 3),
            '<feColorMatrix in="n2" type="matrix" values="1 0 0 0 0  1 0 0 0 0  1 0 0 0 0  0 0 0 0 1" result="n2g"/>',
            '<feComposite in="g1" in2="n2g" operator="arithmetic" k1="0" k2="1" k3="%s" k4="%s" result="g2"/>' % (fmt3(0.16 * grain), fmt3(-0.08 * grain)),
            '<feComposite in="g2" in2="%s" operator="in" result="paper"/>' % top,
        ]
        if shadow > 0:
            parts += [
                '<feGaussianBlur in="SourceAlpha" stdDeviation="%s" result="sb"/>' % fmt(3.2 * shadow + 0.8),
                '<feOffset in="sb" dx="%s" dy="%s" result="so"/>' % (fmt(3.5 * shadow), fmt(5.5 * shadow)),
                '<feFlood flood-color="#2a211d" flood-opacity="0.36"/>',
                '<feComposite in2="so" operator="in" result="shadow"/>',
                '<feMerge><feMergeNode in="shadow"/><feMergeNode in="paper"/></feMerge>',
            ]
        parts.append("</filter>")
        self.defs.append("".join(parts))
        return fid

    def ink_filter(self, box=None):
        fid = self.uid("i")
        x0, y0, x1, y1 = box or (0, 0, self.w, self.h)
        m = 10
        self.defs.append(
            '<filter id="%s" filterUnits="userSpaceOnUse" x="%s" y="%s" width="%s" height="%s" color-interpolation-filters="sRGB">'
            '<feTurbulence type="fractalNoise" baseFrequency="0.6" numOctaves="2" seed="%d" result="n"/>'
            '<feDisplacementMap in="SourceGraphic" in2="n" scale="2.2" xChannelSelector="R" yChannelSelector="G" result="d"/>'
            '<feGaussianBlur in="d" stdDeviation="0.45" result="b"/>'
            '<feTurbulence type="fractalNoise" baseFrequency="0.18" numOctaves="2" seed="%d" result="n2"/>'
            '<feColorMatrix in="n2" type="matrix" values="0 0 0 0 0  0 0 0 0 0  0 0 0 0 0  0 0 0 1.6 0.05" result="m"/>'
            '<feComposite in="b" in2="m" operator="in"/>'
            '</filter>' % (fid, fmt(x0 - m), fmt(y0 - m), fmt(x1 - x0 + 2 * m), fmt(y1 - y0 + 2 * m), self.seed(), self.seed()))
        return fid

    # --- drawing -------------------------------------------------------
    def piece(self, points, fill, torn=True, shadow=1.0, grain=1.0, wobble=None, tear=None,
              specks=True, fibre_dir=None, opacity=1.0, extra=""):
        """One paper piece along a closed outline; returns the rough outline."""
        if wobble is None:
            wobble = 3.0 if torn else 0.8
        if tear is None:
            tear = 1.3 if torn else 0.25
        pts = roughen(points, self.rnd, wobble=wobble, tear=tear)
        box = bbox(pts)
        fid = self.paper_filter(box, torn=torn, shadow=shadow, grain=grain, fibre_dir=fibre_dir)
        d = path_d(pts)
        inner = ['<path d="%s" fill="%s"/>' % (d, fill)]
        if specks:
            inner.append(self.specks(pts, box, fill))
        inner.append(extra)
        op = '' if opacity >= 1 else ' opacity="%s"' % fmt3(opacity)
        self.body.append('<g filter="url(#%s)"%s>%s</g>' % (fid, op, "".join(inner)))
        return pts

    def specks(self, pts, box, fill):
        """Short fibres and flecks inside a piece, clipped to its outline."""
        cid = self.uid("c")
        self.defs.append('<clipPath id="%s"><path d="%s"/></clipPath>' % (cid, path_d(pts)))
        x0, y0, x1, y1 = box
        area = (x1 - x0) * (y1 - y0)
        n = int(min(420, area / 1100))
        out = ['<g clip-path="url(#%s)" fill="none" stroke-linecap="round">' % cid]
        for _ in range(n):
            x, y = self.rnd.uniform(x0, x1), self.rnd.uniform(y0, y1)
            a = self.rnd.uniform(0, math.pi)
            L = self.rnd.uniform(3, 11)
            bend = self.rnd.uniform(-4, 4)
            light = self.rnd.random() < 0.55
            col = "#fbf6ea" if light else "#3b2e28"
            op = self.rnd.uniform(0.12, 0.3) if light else self.rnd.uniform(0.06, 0.16)
            sw = self.rnd.uniform(0.9, 1.7)
            ex, ey = x + L * math.cos(a), y + L * math.sin(a)
            mx = (x + ex) / 2 - bend * math.sin(a)
            my = (y + ey) / 2 + bend * math.cos(a)
            out.append('<path d="M%s,%sQ%s,%s %s,%s" stroke="%s" stroke-opacity="%s" stroke-width="%s"/>' % (
                fmt(x), fmt(y), fmt(mx), fmt(my), fmt(ex), fmt(ey), col, fmt3(op), fmt(sw)))
        out.append("</g>")
        return "".join(out)

    def ink(self, strokes, color="#354b47", opacity=1.0):
        """A group of ink strokes: list of (points, width, closed)."""
        allpts = [p for pts, _, _ in strokes for p in pts]
        x0, y0, x1, y1 = bbox(allpts)
        pad = max(w for _, w, _ in strokes) + 6
        fid = self.ink_filter((x0 - pad, y0 - pad, x1 + pad, y1 + pad))
        paths = []
        for pts, width, closed in strokes:
            d = brush_outline(pts, width * self.ink_scale, self.rnd, closed=closed)
            paths.append('<path d="%s" fill-rule="evenodd"/>' % d)
        self.body.append('<g filter="url(#%s)" fill="%s" opacity="%s">%s</g>' % (fid, color, fmt3(opacity), "".join(paths)))

    def raw(self, text):
        self.body.append(text)

    def grain_overlay(self, strength=1.0):
        """Whole-sheet grain so no flat pixel is left anywhere."""
        fid = self.uid("g")
        self.defs.append(
            '<filter id="%s" x="0" y="0" width="%d" height="%d" filterUnits="userSpaceOnUse" color-interpolation-filters="sRGB">'
            '<feTurbulence type="fractalNoise" baseFrequency="0.8" numOctaves="1" seed="%d" result="n"/>'
            '<feColorMatrix in="n" type="matrix" values="0 0 0 0 0.22  0 0 0 0 0.17  0 0 0 0 0.15  %s 0 0 0 %s"/>'
            '</filter>' % (fid, self.w, self.h, self.seed(), fmt3(0.9 * strength), fmt3(-0.4 * strength)))
        self.body.append('<rect width="%d" height="%d" filter="url(#%s)"/>' % (self.w, self.h, fid))

    def svg(self):
        return ('<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" viewBox="0 0 %d %d">'
                '<defs>%s</defs>%s</svg>\n' % (self.w, self.h, self.w, self.h, "\n".join(self.defs), "\n".join(self.body)))


def fmt3(v):
    return ("%.3f" % v).rstrip("0").rstrip(".") or "0"
