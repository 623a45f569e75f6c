#!/usr/bin/env python3
"""Writes car_body.obj, ghost.obj and car_throttle.obj next to this script.

Run by hand after changing the shape; the OBJ files it writes are the committed
sources the build converts. Model axes: +x forward, +y left, +z up, metres, origin
1.0 m above the ground (wheel bottoms at z = -1.0). Faces are counter-clockwise seen
from outside; every part of the body is a closed shell.

Texture coordinates follow content/images/car_atlas.txt (v = 0 is the picture's
bottom row). Body faces take their texels by projection onto the picture of the side
they face, the way a blueprint is drawn: each picture shows the car as a person
standing on that side sees it.
"""

import math
import os

LENGTH = 4.2
HALF_LENGTH = LENGTH / 2
HALF_WIDTH = 0.9
GROUND = -1.0
TOP = 0.25           # picture tops of the side, front and rear views
WHEEL_RADIUS = 0.31
WHEEL_OUTER = 0.90   # wheel outer face, |y|
WHEEL_INNER = 0.66
WHEEL_SEGMENTS = 12
AXLES = (1.32, -1.30)

# --- atlas regions (u0, v0, u1, v1) -------------------------------------------------
TOP_VIEW = (0.0, 0.5, 0.5, 1.0)
LEFT_VIEW = (0.0, 0.25, 0.5, 0.5)
RIGHT_VIEW = (0.5, 0.25, 1.0, 0.5)
FRONT_VIEW = (0.5, 0.5, 0.75, 0.75)
REAR_VIEW = (0.75, 0.5, 1.0, 0.75)
WHEEL = (0.5, 0.75, 0.75, 1.0)
WINDOWS = (0.75, 0.75, 1.0, 1.0)
UNDERSIDE = (0.0, 0.0, 0.5, 0.25)


def region(r, s, t):
    """Point (s, t) in 0..1 of a region, s to the right, t up."""
    return (r[0] + (r[2] - r[0]) * s, r[1] + (r[3] - r[1]) * t)


def clamp01(value):
    return max(0.0, min(1.0, value))


def blueprint_uv(p, n):
    """Texels for a body point p on a face of normal n, by the picture the face looks at."""
    x, y, z = p
    ax, ay, az = abs(n[0]), abs(n[1]), abs(n[2])
    along = clamp01((x + HALF_LENGTH) / LENGTH)           # 0 rear .. 1 front
    across = clamp01((y + HALF_WIDTH) / (2 * HALF_WIDTH))  # 0 right .. 1 left
    height = clamp01((z - GROUND) / (TOP - GROUND))
    if az >= ax and az >= ay:
        if n[2] > 0:
            # Seen from above with the nose to the right: the car's left is up.
            return region(TOP_VIEW, along, across)
        # Seen from below with the nose to the right: the car's left is down.
        return region(UNDERSIDE, along, 1.0 - across)
    if ay >= ax:
        if n[1] > 0:
            # Standing on the car's left: the nose points to the picture's left.
            return region(LEFT_VIEW, 1.0 - along, height)
        return region(RIGHT_VIEW, along, height)
    if n[0] > 0:
        # Facing the nose: the car's left is on the picture's right.
        return region(FRONT_VIEW, across, height)
    return region(REAR_VIEW, 1.0 - across, height)


def sub(a, b):
    return (a[0] - b[0], a[1] - b[1], a[2] - b[2])


def cross(a, b):
    return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])


def dot(a, b):
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]


def normalise(v):
    length = math.sqrt(v[0] ** 2 + v[1] ** 2 + v[2] ** 2)
    return (v[0] / length, v[1] / length, v[2] / length)


def newell(points):
    nx = ny = nz = 0.0
    for i, a in enumerate(points):
        b = points[(i + 1) % len(points)]
        nx += (a[1] - b[1]) * (a[2] + b[2])
        ny += (a[2] - b[2]) * (a[0] + b[0])
        nz += (a[0] - b[0]) * (a[1] + b[1])
    return normalise((nx, ny, nz))


def turned_round(items):
    """The other winding, keeping the first corner, where the fans start."""
    return [items[0]] + items[1:][::-1]


class Obj:
    """Collects flat-shaded polygons and writes them with shared v / vt / vn lines."""

    def __init__(self):
        self.positions, self.uvs, self.normals = [], [], []
        self.lookup = {}
        self.faces = []
        self.triangles = 0

    def _ref(self, table, key_prefix, value):
        key = (key_prefix,) + tuple(round(c, 5) for c in value)
        if key not in self.lookup:
            table.append(value)
            self.lookup[key] = len(table)
        return self.lookup[key]

    def polygon(self, points, uvs, outward=None):
        """points counter-clockwise seen from outside; uvs one per point. With an
        outward direction given, a polygon wound the other way is turned round."""
        n = newell(points)
        if outward is not None and dot(n, outward) < 0:
            points, uvs = turned_round(points), turned_round(uvs)
            n = newell(points)
        for i in range(1, len(points) - 1):
            area = cross(sub(points[i], points[0]), sub(points[i + 1], points[0]))
            assert dot(area, n) > 1e-6, ("degenerate fan triangle", points)
        corners = []
        for p, t in zip(points, uvs):
            corners.append((self._ref(self.positions, "v", p), self._ref(self.uvs, "t", t),
                            self._ref(self.normals, "n", n)))
        self.faces.append(corners)
        self.triangles += len(points) - 2

    def blueprint(self, points, outward=None):
        n = newell(points)
        if outward is not None and dot(n, outward) < 0:
            points = turned_round(points)
            n = newell(points)
        self.polygon(points, [blueprint_uv(p, n) for p in points])

    def quad_strip(self, ring_a, ring_b):
        """Joins two rings of equal length, ring_b ahead of ring_a along the loft."""
        count = len(ring_a)
        for i in range(count):
            j = (i + 1) % count
            quad = [ring_a[i], ring_a[j], ring_b[j], ring_b[i]]
            self.blueprint(quad)
            self.check_outward(quad)

    def check_outward(self, quad):
        """Loft faces point away from the car's long axis (their winding is by
        construction; this only guards it)."""
        n = newell(quad)
        centre = [sum(p[k] for p in quad) / len(quad) for k in range(3)]
        assert n[1] * centre[1] + n[2] * (centre[2] + 0.55) > 0, quad

    def write(self, path, comment):
        with open(path, "w") as out:
            out.write("# %s\n" % comment)
            out.write("# Written by make_car.py: +x forward, +y left, +z up, metres.\n")
            out.write("# %d triangles\n" % self.triangles)
            for p in self.positions:
                out.write("v %.5f %.5f %.5f\n" % p)
            for t in self.uvs:
                out.write("vt %.5f %.5f\n" % t)
            for n in self.normals:
                out.write("vn %.5f %.5f %.5f\n" % n)
            for face in self.faces:
                out.write("f " + " ".join("%d/%d/%d" % c for c in face) + "\n")


# --- lower body: a loft of rounded sections along x ---------------------------------
# x, bottom z, top z (hood or deck at the crown), half width
STATIONS = [
    (2.10, -0.66, -0.50, 0.70),
    (2.02, -0.76, -0.44, 0.80),
    (1.80, -0.80, -0.38, 0.86),
    (1.32, -0.80, -0.28, 0.88),
    (0.90, -0.80, -0.28, 0.88),
    (0.40, -0.80, -0.30, 0.88),
    (-0.40, -0.80, -0.30, 0.88),
    (-1.00, -0.80, -0.28, 0.88),
    (-1.30, -0.80, -0.26, 0.88),
    (-1.70, -0.80, -0.27, 0.87),
    (-2.02, -0.76, -0.31, 0.82),
    (-2.10, -0.68, -0.36, 0.74),
]


def section(x, bottom, top, half):
    """Ring of a body section, counter-clockwise seen from the front (+x)."""
    crown = 0.03
    sill = bottom + 0.25 * (top - bottom)
    shoulder = top - 0.07
    left = [(0.86 * half, bottom), (half, sill), (half, shoulder), (0.84 * half, top)]
    # Seen from the front the car's left (+y) is on the viewer's right: bottom centre,
    # up the left side, over the crown, down the right side is counter-clockwise.
    ring = [(0.0, bottom)]
    ring += [(y, z) for (y, z) in left]
    ring.append((0.0, top + crown))
    ring += [(-y, z) for (y, z) in reversed(left)]
    return [(x, y, z) for (y, z) in ring]


def add_body(obj):
    rings = [section(*station) for station in STATIONS]
    # A ring counter-clockwise about +x joined to the ring ahead of it faces outward.
    for back, front in zip(rings[1:], rings[:-1]):
        obj.quad_strip(back, front)
    obj.blueprint(rings[0], outward=(1, 0, 0))
    obj.blueprint(rings[-1], outward=(-1, 0, 0))


def body_top(x):
    """Crown height of the lower body at x (linear between stations)."""
    for (x0, _, t0, _), (x1, _, t1, _) in zip(STATIONS, STATIONS[1:]):
        if x1 <= x <= x0:
            f = (x - x1) / (x0 - x1)
            return t1 + f * (t0 - t1)
    raise ValueError(x)


# --- cabin: windscreen, roof, rear window, side glass --------------------------------
def add_cabin(obj):
    base_half, roof_half = 0.72, 0.56
    xa, xb, xc, xd = 0.95, 0.12, -0.72, -1.55       # screen base, roof front/rear, rear base
    roof = 0.20
    za = body_top(xa) - 0.02                          # sunk a little into the body
    zd = body_top(xd) - 0.02
    crown = 0.025

    def glass_uv(s, t):
        return region(WINDOWS, s, t)

    a_l, a_c, a_r = (xa, base_half, za), (xa, 0.0, za + crown), (xa, -base_half, za)
    b_l, b_c, b_r = (xb, roof_half, roof), (xb, 0.0, roof + crown), (xb, -roof_half, roof)
    c_l, c_c, c_r = (xc, roof_half, roof), (xc, 0.0, roof + crown), (xc, -roof_half, roof)
    d_l, d_c, d_r = (xd, base_half, zd), (xd, 0.0, zd + crown), (xd, -base_half, zd)
    narrow = 0.5 * roof_half / base_half   # the roof edge's s, seen against the base

    # Windscreen, seen from the front: the car's left is on the picture's right.
    up_front, up_rear = (1, 0, 1), (-1, 0, 1)
    obj.polygon([a_r, a_c, b_c, b_r],
                [glass_uv(0, 0), glass_uv(0.5, 0), glass_uv(0.5, 1), glass_uv(0.5 - narrow, 1)],
                up_front)
    obj.polygon([a_c, a_l, b_l, b_c],
                [glass_uv(0.5, 0), glass_uv(1, 0), glass_uv(0.5 + narrow, 1), glass_uv(0.5, 1)],
                up_front)
    # Roof from the top view, like the body.
    obj.blueprint([b_r, b_c, c_c, c_r], (0, 0, 1))
    obj.blueprint([b_c, b_l, c_l, c_c], (0, 0, 1))
    # Rear window, seen from behind: the car's left is on the picture's left.
    obj.polygon([d_l, d_c, c_c, c_l],
                [glass_uv(0, 0), glass_uv(0.5, 0), glass_uv(0.5, 1), glass_uv(0.5 - narrow, 1)],
                up_rear)
    obj.polygon([d_c, d_r, c_r, c_c],
                [glass_uv(0.5, 0), glass_uv(1, 0), glass_uv(0.5 + narrow, 1), glass_uv(0.5, 1)],
                up_rear)

    # Side glass, each seen from its own side, the glass filling the windows picture.
    low = min(za, zd)

    def side_uv(p, nose_left):
        s = (p[0] - xd) / (xa - xd)
        return glass_uv(1.0 - s if nose_left else s, (p[2] - low) / (roof - low))

    left = [a_l, d_l, c_l, b_l]
    obj.polygon(left, [side_uv(p, True) for p in left], (0, 1, 0))
    right = [d_r, a_r, b_r, c_r]
    obj.polygon(right, [side_uv(p, False) for p in right], (0, -1, 0))
    # Floor and end pieces of the cabin shell, hidden inside the body; they close it.
    obj.blueprint([d_r, d_l, a_l, a_r], (0, 0, -1))
    obj.blueprint([a_r, a_l, a_c], (1, 0, 0))
    obj.blueprint([d_l, d_r, d_c], (-1, 0, 0))


# --- wheels ---------------------------------------------------------------------------
def add_wheel(obj, x, side):
    """side +1 for the left wheels, -1 for the right ones."""
    zc = GROUND + WHEEL_RADIUS
    outer, inner = side * WHEEL_OUTER, side * WHEEL_INNER
    # One corner straight down, so the tyre touches the ground at z = -1.0.
    angles = [2 * math.pi * i / WHEEL_SEGMENTS for i in range(WHEEL_SEGMENTS)]
    # Angle a: point (x + r cos a, z + r sin a), counter-clockwise seen from the right.
    rim_out = [(x + WHEEL_RADIUS * math.cos(a), outer, zc + WHEEL_RADIUS * math.sin(a))
               for a in angles]
    rim_in = [(x + WHEEL_RADIUS * math.cos(a), inner, zc + WHEEL_RADIUS * math.sin(a))
              for a in angles]

    def disc_uv(a, radius, mirror):
        c = math.cos(a)
        return region(WHEEL, 0.5 + 0.5 * radius * (-c if mirror else c),
                      0.5 + 0.5 * radius * math.sin(a))

    # Seen from outside, from the left the nose is on the picture's left and from the
    # right on its right; the inner faces are seen the other way round.
    face_left = side > 0
    obj.polygon(rim_out, [disc_uv(a, 0.98, face_left) for a in angles], (0, side, 0))
    obj.polygon(rim_in, [disc_uv(a, 0.98, not face_left) for a in angles], (0, -side, 0))
    # Tread: the dark rubber of the tyre ring.
    for i in range(WHEEL_SEGMENTS):
        j = (i + 1) % WHEEL_SEGMENTS
        quad = [rim_out[i], rim_in[i], rim_in[j], rim_out[j]]
        uv = [disc_uv(angles[k], r, face_left) for k, r in ((i, 0.97), (i, 0.88), (j, 0.88),
                                                            (j, 0.97))]
        mid = 0.5 * (angles[i] + angles[j]) if j else angles[i] + math.pi / WHEEL_SEGMENTS
        obj.polygon(quad, uv, (math.cos(mid), 0, math.sin(mid)))


def make_body():
    obj = Obj()
    add_body(obj)
    add_cabin(obj)
    for x in AXLES:
        add_wheel(obj, x, +1)
        add_wheel(obj, x, -1)
    return obj


# --- throttle overlay -----------------------------------------------------------------
# throttle.png: tail-light glow u 0-0.5, v 0.5-1; exhaust glow (round) u 0.5-1, v 0.5-1;
# exhaust flame u 0-1, v 0-0.5 with the pipe at u = 0 and the tip at u = 1.
TAIL_GLOW = (0.0, 0.5, 0.5, 1.0)
EXHAUST_GLOW = (0.5, 0.5, 1.0, 1.0)
FLAME = (0.0, 0.0, 1.0, 0.5)
OVERLAY_GAP = 0.015   # clear of the body surface so the two never fight for depth


def make_throttle():
    obj = Obj()
    x = STATIONS[-1][0] - OVERLAY_GAP
    behind = (-1, 0, 0)
    corners = ((0, 0), (1, 0), (1, 1), (0, 1))
    # Tail lights on the rear face, seen from behind: the car's left on the picture's left.
    for yc in (0.52, -0.52):
        y0, y1 = yc - 0.17, yc + 0.17
        z0, z1 = -0.53, -0.42
        quad = [(x, y1, z0), (x, y0, z0), (x, y0, z1), (x, y1, z1)]
        obj.polygon(quad, [region(TAIL_GLOW, s, t) for s, t in corners], behind)
    # Exhaust: a round glow on each pipe and a flame of two crossed quads behind it.
    for yc in (0.30, -0.30):
        zc, r = -0.62, 0.09
        glow = [(x, yc + r, zc - r), (x, yc - r, zc - r), (x, yc - r, zc + r),
                (x, yc + r, zc + r)]
        obj.polygon(glow, [region(EXHAUST_GLOW, s, t) for s, t in corners], behind)
        x_tip = x - 0.45
        w = 0.06
        flat = [(x, yc - w, zc), (x_tip, yc - w, zc), (x_tip, yc + w, zc), (x, yc + w, zc)]
        obj.polygon(flat, [region(FLAME, s, t) for s, t in corners], (0, 0, 1))
        upright = [(x, yc, zc - w), (x_tip, yc, zc - w), (x_tip, yc, zc + w), (x, yc, zc + w)]
        obj.polygon(upright, [region(FLAME, s, t) for s, t in corners], (0, -1, 0))
    return obj


def signed_volume(obj):
    """Volume enclosed by the faces; positive when every shell is wound outward."""
    total = 0.0
    for face in obj.faces:
        p = [obj.positions[c[0] - 1] for c in face]
        for i in range(1, len(p) - 1):
            total += dot(p[0], cross(p[i], p[i + 1])) / 6.0
    return total


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    body = make_body()
    volume = signed_volume(body)
    assert volume > 0, volume
    parts = Obj()
    add_body(parts)
    assert signed_volume(parts) > 0
    parts = Obj()
    add_cabin(parts)
    assert signed_volume(parts) > 0
    for x in AXLES:
        for side in (1, -1):
            parts = Obj()
            add_wheel(parts, x, side)
            assert signed_volume(parts) > 0, (x, side)
    body.write(os.path.join(here, "car_body.obj"), "Zorvane player car, body")
    body.write(os.path.join(here, "ghost.obj"), "Zorvane ghost car: the body's shape")
    throttle = make_throttle()
    throttle.write(os.path.join(here, "car_throttle.obj"),
                   "Zorvane player car, throttle overlay (tail lights, exhaust glow)")
    print("body %d triangles, %.2f m3; throttle %d triangles"
          % (body.triangles, volume, throttle.triangles))


if __name__ == "__main__":
    main()
