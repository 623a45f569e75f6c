#!/usr/bin/env python3
"""Writes car_body.obj, ghost.obj and car_throttle.obj next to this script.

Run by hand after changing the shape; the OBJ files it writes are the committed
sources the build converts (python3, standard library only). Model axes: +x forward,
+y left, +z up, metres, origin 1.0 m above the ground (wheel bottoms at z = -1.0).
Faces are counter-clockwise seen from outside and every part of the body is a closed
shell, so back-face culling keeps exactly the outside.

Texture coordinates follow content/images/car_atlas.txt (v = 0 is the picture's
bottom row): body faces take their texels by a box projection onto the picture of
the side they face most, over the body box below; the shape is drawn to the features
painted there (glass, arches, lights).
"""

import math
import os

# Body box of the atlas projection: x rear..front, y right..left, z bottom..top.
X0, X1 = -2.1, 2.1
Y0, Y1 = -0.9, 0.9
Z0, Z1 = -0.80, 0.25
GROUND = -1.0

WHEEL_RADIUS = 0.34
WHEEL_OUTER = 0.90   # |y| of the wheel's outer face
WHEEL_INNER = 0.66
WHEEL_SEGMENTS = 12
AXLES = (1.30, -1.30)

OVERLAY_GAP = 0.015  # throttle overlay stands this far off the body: no depth fight

# Atlas regions (u0, v0, u1, v1).
TOP = (0.0, 0.5625, 1.0, 1.0)
SIDE = (0.0, 0.25, 1.0, 0.5625)
FRONT = (0.0, 0.0, 0.3125, 0.25)
REAR = (0.3125, 0.0, 0.625, 0.25)
WHEEL = (0.625, 0.0, 0.875, 0.25)
TREAD = (0.875, 0.0, 0.9375, 0.25)
DARK = (0.9375, 0.0, 1.0, 0.125)


def region(r, s, t):
    """Point (s, t) in 0..1 of a region, s to the right, t up."""
    return (r[0] + (r[2] - r[0]) * s, r[1] + (r[3] - r[1]) * t)


def clamp01(value):
    return max(0.0, min(1.0, value))


def box_uv(p, n):
    """Texels of body point p on a face of normal n, from the picture it faces most."""
    a = clamp01((p[0] - X0) / (X1 - X0))   # along, rear to front
    b = clamp01((p[1] - Y0) / (Y1 - Y0))   # across, right to left
    c = clamp01((p[2] - Z0) / (Z1 - Z0))   # up
    ax, ay, az = abs(n[0]), abs(n[1]), abs(n[2])
    if az >= ax and az >= ay:
        return region(TOP, a, b) if n[2] > 0 else region(DARK, a, b)
    if ay >= ax:
        return region(SIDE, a, c)          # both sides alike, nose to the right
    if n[0] > 0:
        return region(FRONT, b, c)         # car's right on the picture's left
    return region(REAR, 1.0 - b, c)        # car's left on the picture's left


def sub(a, b):
    return (a[0] - b[0], a[1] - b[1], a[2] - b[2])


def dot(a, b):
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]


def cross(a, b):
    return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])


def normalise(v):
    length = math.sqrt(dot(v, v))
    return (v[0] / length, v[1] / length, v[2] / length)


def newell(points):
    nx = ny = nz = 0.0
    for i, p in enumerate(points):
        q = points[(i + 1) % len(points)]
        nx += (p[1] - q[1]) * (p[2] + q[2])
        ny += (p[2] - q[2]) * (p[0] + q[0])
        nz += (p[0] - q[0]) * (p[1] + q[1])
    return normalise((nx, ny, nz))


def turned_round(items):
    """The other winding, keeping the first corner, where the fans start."""
    return [items[0]] + items[1:][::-1]


class Obj:
    """Flat-shaded polygons, written with shared v / vt / vn lines."""

    def __init__(self):
        self.positions, self.uvs, self.normals = [], [], []
        self.lookup = {}
        self.faces = []
        self.triangles = 0

    def _ref(self, table, kind, value):
        key = (kind,) + tuple(round(c, 5) for c in value)
        if key not in self.lookup:
            table.append(value)
            self.lookup[key] = len(table)
        return self.lookup[key]

    def polygon(self, points, uvs, outward=None):
        """A planar convex polygon and its texels. With an outward direction given, a
        polygon wound the other way is turned round."""
        n = newell(points)
        if outward is not None and dot(n, outward) < 0:
            points, uvs = turned_round(points), turned_round(uvs)
            n = newell(points)
        for i in range(1, len(points) - 1):
            area = cross(sub(points[i], points[0]), sub(points[i + 1], points[0]))
            assert dot(area, n) > 1e-6, ("degenerate fan triangle", points)
        self.faces.append([(self._ref(self.positions, "v", p), self._ref(self.uvs, "t", t),
                            self._ref(self.normals, "n", n)) for p, t in zip(points, uvs)])
        self.triangles += len(points) - 2

    def boxed(self, points, outward=None, texel_points=None):
        """A body polygon textured by box projection; texel_points, when given, are the
        body points whose texels an offset copy takes."""
        source = texel_points or points
        n = newell(points)
        if outward is not None and dot(n, outward) < 0:
            points, source = turned_round(points), turned_round(source)
            n = newell(points)
        self.polygon(points, [box_uv(p, n) for p in source])

    def write(self, path, comment):
        with open(path, "w") as out:
            out.write("# %s\n" % comment)
            out.write("# Written by make_car.py: +x forward, +y left, +z up, metres; "
                      "%d triangles.\n" % self.triangles)
            for p in self.positions:
                out.write("v %.5f %.5f %.5f\n" % p)
            for t in self.uvs:
                out.write("vt %.5f %.5f\n" % t)
            for n in self.normals:
                out.write("vn %.5f %.5f %.5f\n" % n)
            for face in self.faces:
                out.write("f " + " ".join("%d/%d/%d" % c for c in face) + "\n")


# --- lower body: a loft of squared-off sections along x -------------------------------
# x, bottom z, top z at the body's top edge (the crown is a little higher), half width.
# The beltline (z about -0.14) and the cowl and deck heights meet the glass painted in
# the atlas; the nose and tail faces carry the lights.
STATIONS = [
    (2.10, -0.74, -0.20, 0.84),
    (2.04, -0.79, -0.18, 0.87),
    (1.85, -0.80, -0.16, 0.88),
    (1.30, -0.80, -0.135, 0.88),
    (0.84, -0.80, -0.13, 0.88),
    (0.00, -0.80, -0.15, 0.88),
    (-0.84, -0.80, -0.15, 0.88),
    (-1.176, -0.80, -0.13, 0.88),
    (-1.70, -0.80, -0.14, 0.88),
    (-1.93, -0.80, -0.155, 0.87),
    (-2.04, -0.79, -0.17, 0.86),
    (-2.10, -0.74, -0.18, 0.84),
]
CROWN = 0.02


def section(x, bottom, top, half, grow=0.0):
    """Ring of a body section, counter-clockwise seen from the front; grow moves it
    outward (for the overlay)."""
    bottom, top, half = bottom - grow, top + grow, half + grow
    left = [(0.93 * half, bottom), (half, bottom + 0.10), (half, top - 0.05),
            (0.93 * half, top)]
    # Seen from the front the car's left (+y) is on the viewer's right: bottom centre,
    # up the left side, over the crown, down the right side is counter-clockwise.
    ring = [(0.0, bottom)] + left + [(0.0, top + CROWN)]
    ring += [(-y, z) for (y, z) in reversed(left)]
    return [(x, y, z) for (y, z) in ring]


def loft(obj, stations, grow=0.0, nose=True, tail=True):
    rings = [section(*s) for s in stations]
    grown = [section(*s, grow=grow) for s in stations]
    if grow:
        grown[-1] = [(p[0] - grow, p[1], p[2]) for p in grown[-1]]
    # A ring counter-clockwise about +x joined to the ring ahead of it faces outward.
    for k in range(len(rings) - 1, 0, -1):
        back, front = grown[k], grown[k - 1]
        for i in range(len(back)):
            j = (i + 1) % len(back)
            quad = [back[i], back[j], front[j], front[i]]
            texels = [rings[k][i], rings[k][j], rings[k - 1][j], rings[k - 1][i]]
            centre = [sum(p[m] for p in quad) / 4 for m in range(3)]
            n = newell(quad)
            assert n[1] * centre[1] + n[2] * (centre[2] + 0.45) > 0, quad
            obj.boxed(quad, texel_points=texels)
    if nose:
        obj.boxed(grown[0], (1, 0, 0), rings[0])
    if tail:
        obj.boxed(grown[-1], (-1, 0, 0), rings[-1])


def body_top(x):
    """Height of the body's top edge at x, between stations."""
    for (xa, _, ta, _), (xb, _, tb, _) in zip(STATIONS, STATIONS[1:]):
        if xb <= x <= xa:
            return tb + (x - xb) / (xa - xb) * (ta - tb)
    raise ValueError(x)


# --- cabin ------------------------------------------------------------------------------
# Screen base, roof front, roof rear and rear-window base along x, where the atlas's top
# view paints windscreen (a 0.55-0.70), roof and rear window (a 0.22-0.36).
CABIN_X = (0.84, 0.21, -0.588, -1.176)


def add_cabin(obj):
    xa, xb, xc, xd = CABIN_X
    base_half, roof_half = 0.76, 0.66
    roof = Z1 - 0.025
    za = body_top(xa) - 0.01          # sunk a little into the body
    zd = body_top(xd) - 0.01
    a_l, a_c, a_r = (xa, base_half, za), (xa, 0.0, za + CROWN), (xa, -base_half, za)
    b_l, b_c, b_r = (xb, roof_half, roof), (xb, 0.0, Z1), (xb, -roof_half, roof)
    c_l, c_c, c_r = (xc, roof_half, roof), (xc, 0.0, Z1), (xc, -roof_half, roof)
    d_l, d_c, d_r = (xd, base_half, zd), (xd, 0.0, zd + CROWN), (xd, -base_half, zd)
    up = (0, 0, 1)
    for half in ([a_r, a_c, b_c, b_r], [a_c, a_l, b_l, b_c],      # windscreen
                 [b_r, b_c, c_c, c_r], [b_c, b_l, c_l, c_c],      # roof
                 [c_r, c_c, d_c, d_r], [c_c, c_l, d_l, d_c]):     # rear window
        obj.boxed(half, up)
    obj.boxed([a_l, b_l, c_l, d_l], (0, 1, 0))
    obj.boxed([a_r, b_r, c_r, d_r], (0, -1, 0))
    # Floor and end pieces, hidden inside the body: they close the shell.
    obj.boxed([a_l, a_r, d_r, d_l], (0, 0, -1))
    obj.boxed([a_r, a_l, a_c], (1, 0, 0))
    obj.boxed([d_l, d_r, d_c], (-1, 0, 0))


# --- rear wing ---------------------------------------------------------------------------
# Over the deck where the atlas's top view paints it (a 0.015-0.07, b 0.04-0.96); its
# other faces and its struts are near-black.
def add_block(obj, x0, x1, y0, y1, z0, z1, top_boxed):
    corners = {(i, j, k): (x, y, z) for i, x in enumerate((x0, x1))
               for j, y in enumerate((y0, y1)) for k, z in enumerate((z0, z1))}
    faces = [((0, 0, 1), [(0, 0, 1), (1, 0, 1), (1, 1, 1), (0, 1, 1)]),
             ((0, 0, -1), [(0, 0, 0), (0, 1, 0), (1, 1, 0), (1, 0, 0)]),
             ((1, 0, 0), [(1, 0, 0), (1, 1, 0), (1, 1, 1), (1, 0, 1)]),
             ((-1, 0, 0), [(0, 0, 0), (0, 0, 1), (0, 1, 1), (0, 1, 0)]),
             ((0, 1, 0), [(0, 1, 0), (0, 1, 1), (1, 1, 1), (1, 1, 0)]),
             ((0, -1, 0), [(0, 0, 0), (1, 0, 0), (1, 0, 1), (0, 0, 1)])]
    for outward, keys in faces:
        points = [corners[key] for key in keys]
        if outward == (0, 0, 1) and top_boxed:
            obj.boxed(points, outward)
        else:
            dark = [region(DARK, 0.2 + 0.6 * key[0], 0.2 + 0.6 * key[2]) for key in keys]
            obj.polygon(points, dark, outward)


def add_wing(obj):
    x0, x1 = X0 + 0.015 * (X1 - X0), X0 + 0.07 * (X1 - X0)
    y_half = 0.46 * (Y1 - Y0)
    add_block(obj, x0, x1, -y_half, y_half, -0.06, -0.02, True)
    for y in (-0.55, 0.55):
        deck = body_top(x0 + 0.1) - 0.01
        add_block(obj, x0 + 0.06, x1 - 0.06, y - 0.03, y + 0.03, deck, -0.059, False)


# --- wheels -----------------------------------------------------------------------------
def add_wheel(obj, x, side):
    """side +1 for the left wheels, -1 for the right ones."""
    zc = GROUND + WHEEL_RADIUS
    # One corner straight down, so the tyre touches the ground at z = -1.0.
    angles = [-math.pi / 2 + 2 * math.pi * i / WHEEL_SEGMENTS for i in range(WHEEL_SEGMENTS)]

    def rim(y):
        return [(x + WHEEL_RADIUS * math.cos(a), y, zc + WHEEL_RADIUS * math.sin(a))
                for a in angles]

    outer, inner = rim(side * WHEEL_OUTER), rim(side * WHEEL_INNER)
    # The disc picture: the tyre is the region's inscribed circle.
    disc = [region(WHEEL, 0.5 + 0.5 * math.cos(a), 0.5 + 0.5 * math.sin(a)) for a in angles]
    obj.polygon(outer, disc, (0, side, 0))
    obj.polygon(inner, [region(DARK, 0.5 + 0.4 * math.cos(a), 0.5 + 0.4 * math.sin(a))
                        for a in angles], (0, -side, 0))
    # Tread: across the tyre in s (outer edge at 0), once round the picture in t.
    for i in range(WHEEL_SEGMENTS):
        j = (i + 1) % WHEEL_SEGMENTS
        t0, t1 = i / WHEEL_SEGMENTS, (i + 1) / WHEEL_SEGMENTS
        mid = angles[i] + math.pi / WHEEL_SEGMENTS
        obj.polygon([outer[i], inner[i], inner[j], outer[j]],
                    [region(TREAD, 0, t0), region(TREAD, 1, t0), region(TREAD, 1, t1),
                     region(TREAD, 0, t1)],
                    (math.cos(mid), 0, math.sin(mid)))


def make_body():
    obj = Obj()
    loft(obj, STATIONS)
    add_cabin(obj)
    add_wing(obj)
    for x in AXLES:
        add_wheel(obj, x, +1)
        add_wheel(obj, x, -1)
    return obj


def make_throttle():
    """The tail of the body, 1.5 cm proud of it and textured the same way: the atlas's
    throttle picture is clear except over the lights, the exhausts and their halo."""
    obj = Obj()
    loft(obj, STATIONS[-3:], grow=OVERLAY_GAP, nose=False, tail=True)
    return obj


def signed_volume(obj):
    """Volume the faces enclose; positive when every shell is wound outward."""
    total = 0.0
    for face in obj.faces:
        p = [obj.positions[c[0] - 1] for c in face]
        for i in range(1, len(p) - 1):
            total += dot(p[0], cross(p[i], p[i + 1])) / 6.0
    return total


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    for build in (lambda o: loft(o, STATIONS), add_cabin, add_wing,
                  lambda o: [add_wheel(o, x, s) for x in AXLES for s in (1, -1)]):
        part = Obj()
        build(part)
        assert signed_volume(part) > 0
    body = make_body()
    body.write(os.path.join(here, "car_body.obj"), "Zorvane player car: body")
    body.write(os.path.join(here, "ghost.obj"), "Zorvane ghost car: the body's shape")
    throttle = make_throttle()
    throttle.write(os.path.join(here, "car_throttle.obj"),
                   "Zorvane player car: throttle overlay over the tail (lights, exhausts)")
    print("body %d triangles, %.2f m3; throttle %d triangles"
          % (body.triangles, signed_volume(body), throttle.triangles))


if __name__ == "__main__":
    main()
