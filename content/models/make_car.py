#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes car_body.obj, ghost.obj and car_throttle.obj next to this script.

Run by hand after changing the shape; the OBJ files it writes are the committed
sources the build converts (python3, standard library only). Model axes: +x forward,
+y left, +z up, metres, origin 1.0 m above the ground (wheel bottoms at z = -1.0).
Faces are counter-clockwise seen from outside and every part of the body is a closed
shell, so back-face culling keeps exactly the outside.

Texture coordinates follow content/images/car_atlas.txt (v = 0 is the picture's
bottom row), the layout zorvane-images paints: body faces take their texels by a box
projection onto the view of the side they face most, over the body box below; glass
panes take the window picture, wheels the disc picture (tread from its grooved ring);
the throttle overlay takes the glows of its own picture. The shape is drawn to the
features painted there (roof outline, arches, lights, exhausts).
"""

import math
import os

# Body box of the atlas projection: along x rear..front, across y right..left, height z
# from the ground to the top of the painted views.
X0, X1 = -2.1, 2.1
Y0, Y1 = -0.9, 0.9
Z0, Z1 = -1.0, 0.25
GROUND = -1.0

WHEEL_RADIUS = 0.31
WHEEL_OUTER = 0.90   # |y| of the wheel's outer face
WHEEL_INNER = 0.66
WHEEL_SEGMENTS = 12
AXLES = (1.32, -1.30)

OVERLAY_GAP = 0.015  # throttle overlay stands this far off the body: no depth fight

# Atlas regions (u0, v0, u1, v1) of car_body.png and ghost.png, v = 0 at the bottom row.
TOP = (0.0, 0.5, 0.5, 1.0)
LEFT = (0.0, 0.25, 0.5, 0.5)
RIGHT = (0.5, 0.25, 1.0, 0.5)
FRONT = (0.5, 0.5, 0.75, 0.75)
REAR = (0.75, 0.5, 1.0, 0.75)
WHEEL = (0.5, 0.75, 0.75, 1.0)
WINDOWS = (0.75, 0.75, 1.0, 1.0)
UNDERSIDE = (0.0, 0.0, 0.5, 0.25)
# Throttle overlay regions of throttle.png.
TAIL_GLOW = (0.0, 0.5, 0.5, 1.0)
EXHAUST_GLOW = (0.5, 0.5, 1.0, 1.0)

# Plain colours for small parts, as single texels of painted areas: near-black from the
# underside, polished metal from the wheel's rim between its spoke holes.
BLACK = (0.25, 0.125)
METAL = (0.5 + 0.25 * (0.5 + 0.5 * 0.36), 0.875)

# Features the atlas paints, which the shape is built to (metres, model axes).
TAIL_LIGHT_Y = (0.35, 0.69)       # |y|
TAIL_LIGHT_Z = (-0.53, -0.42)
LENS_PROUD = 0.012                # the tail-light lenses stand out of the tail face
EXHAUST_Y, EXHAUST_Z, EXHAUST_R = 0.30, -0.62, 0.06
EXHAUST_PROUD = 0.05
EXHAUST_SEGMENTS = 8


def region(r, s, t):
    """Point (s, t) in 0..1 of a region, s to the right, t up."""
    return (r[0] + (r[2] - r[0]) * s, r[1] + (r[3] - r[1]) * t)


def clamp(value, low=0.0, high=1.0):
    return max(low, min(high, value))


# The painted views keep a thin outline at their borders; texels are taken a little
# inside, so filtering never reaches the neighbouring picture.
EDGE = 0.006


def box_uv(p, n):
    """Texels of body point p on a face of normal n, from the picture it faces most."""
    a = clamp((p[0] - X0) / (X1 - X0), EDGE, 1.0 - EDGE)   # along, rear to front
    b = clamp((p[1] - Y0) / (Y1 - Y0), EDGE, 1.0 - EDGE)   # across, right to left
    c = clamp((p[2] - Z0) / (Z1 - Z0), EDGE, 1.0 - EDGE)   # height above the ground
    ax, ay, az = abs(n[0]), abs(n[1]), abs(n[2])
    if az >= ax and az >= ay:
        return region(TOP, a, b) if n[2] > 0 else region(UNDERSIDE, a, 1.0 - b)
    if ay >= ax:
        # Seen from its own side: on the left the nose is on the picture's left.
        return region(LEFT, 1.0 - a, c) if n[1] > 0 else region(RIGHT, a, c)
    if n[0] > 0:
        return region(FRONT, b, c)         # car's left on the picture's right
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
# The side views paint the sill below z -0.67 and the shoulder up to the beltline at
# z -0.28, where the cabin stands; the nose face carries grille and headlights
# (z -0.72..-0.47), the tail face lights, plate, exhausts and diffuser (z -0.80..-0.42).
STATIONS = [
    (2.10, -0.76, -0.42, 0.82),
    (2.05, -0.79, -0.39, 0.86),
    (1.90, -0.80, -0.36, 0.88),
    (1.32, -0.80, -0.32, 0.88),
    (0.95, -0.80, -0.295, 0.88),
    (0.00, -0.80, -0.28, 0.88),
    (-0.72, -0.80, -0.28, 0.88),
    (-1.55, -0.80, -0.285, 0.88),
    (-1.95, -0.80, -0.30, 0.87),
    (-2.05, -0.79, -0.31, 0.86),
    (-2.10, -0.76, -0.32, 0.84),
]
CROWN = 0.02


def section(x, bottom, top, half):
    """Ring of a body section, counter-clockwise seen from the front."""
    left = [(0.93 * half, bottom), (half, bottom + 0.10), (half, top - 0.05),
            (0.93 * half, top)]
    # Seen from the front the car's left (+y) is on the viewer's right: bottom centre,
    # up the left side, over the crown, down the right side is counter-clockwise.
    ring = [(0.0, bottom)] + left + [(0.0, top + CROWN)]
    ring += [(-y, z) for (y, z) in reversed(left)]
    return [(x, y, z) for (y, z) in ring]


def loft(obj, stations):
    rings = [section(*s) for s in stations]
    # A ring counter-clockwise about +x joined to the ring ahead of it faces outward.
    for k in range(len(rings) - 1, 0, -1):
        back, front = rings[k], rings[k - 1]
        for i in range(len(back)):
            j = (i + 1) % len(back)
            quad = [back[i], back[j], front[j], front[i]]
            centre = [sum(p[m] for p in quad) / 4 for m in range(3)]
            n = newell(quad)
            assert n[1] * centre[1] + n[2] * (centre[2] + 0.45) > 0, quad
            obj.boxed(quad)
    obj.boxed(rings[0], (1, 0, 0))
    obj.boxed(rings[-1], (-1, 0, 0))


def body_top(x):
    """Height of the body's top edge at x, between stations."""
    for (xa, _, ta, _), (xb, _, tb, _) in zip(STATIONS, STATIONS[1:]):
        if xb <= x <= xa:
            return tb + (x - xb) / (xa - xb) * (ta - tb)
    raise ValueError(x)


# --- cabin ------------------------------------------------------------------------------
# Screen base, roof front, roof rear and rear-window base along x: the roof is the one
# the top view outlines (x -0.72..0.12, |y| up to 0.56, z 0.20); the glass panes take the
# window picture, t = 1 at their top edge; the side frames take the side views' upper
# rows (darker paint).
CABIN_X = (0.95, 0.12, -0.72, -1.55)
BASE_HALF, ROOF_HALF, ROOF_Z = 0.72, 0.56, 0.20
# Side window: bottom and top heights, A-pillar width along x, rear edge (x at the
# bottom, x at the top) ahead of the C-pillar.
SIDE_GLASS_Z = (-0.23, 0.15)
A_PILLAR = 0.10
SIDE_GLASS_REAR = (-1.12, -0.64)


def add_cabin(obj):
    xa, xb, xc, xd = CABIN_X
    zb = min(body_top(xa), body_top(xd)) - 0.01   # sunk a little into the body
    zr = ROOF_Z
    wb, wt = SIDE_GLASS_Z

    def rise(z):
        return (z - zb) / (zr - zb)

    def at(x, z, side):
        """A point of the cabin side's plane (it leans in toward the roof)."""
        return (x, side * (BASE_HALF + (ROOF_HALF - BASE_HALF) * rise(z)), z)

    def front_x(z):
        return xa + rise(z) * (xb - xa)

    def rear_x(z):
        return xd + rise(z) * (xc - xd)

    # Windscreen and rear window, in bands at the side glass's heights so that their
    # edges meet the side pieces corner to corner.
    levels = [zb, wb, wt, zr]
    for z0, z1 in zip(levels, levels[1:]):
        screen = [at(front_x(z0), z0, -1), at(front_x(z0), z0, 1),
                  at(front_x(z1), z1, 1), at(front_x(z1), z1, -1)]
        # Seen from the front the car's left is on the picture's right.
        obj.polygon(screen, [region(WINDOWS, 1.0 if p[1] > 0 else 0.0, rise(p[2]))
                             for p in screen], (1, 0, 0.6))
        back = [at(rear_x(z0), z0, 1), at(rear_x(z0), z0, -1),
                at(rear_x(z1), z1, -1), at(rear_x(z1), z1, 1)]
        obj.polygon(back, [region(WINDOWS, 0.0 if p[1] > 0 else 1.0, rise(p[2]))
                           for p in back], (-1, 0, 0.6))
    obj.boxed([at(xb, zr, 1), at(xc, zr, 1), at(xc, zr, -1), at(xb, zr, -1)], (0, 0, 1))
    # Floor, hidden inside the body: it closes the shell.
    obj.boxed([at(xa, zb, 1), at(xd, zb, 1), at(xd, zb, -1), at(xa, zb, -1)], (0, 0, -1))
    gr_b, gr_t = SIDE_GLASS_REAR
    for side in (1, -1):
        out = (0, side, 0)
        glass_front_b, glass_front_t = front_x(wb) - A_PILLAR, front_x(wt) - A_PILLAR
        pieces = [
            # Below the glass: corners on the glass line wherever a piece above ends.
            [(xa, zb), (xd, zb), (rear_x(wb), wb), (gr_b, wb), (glass_front_b, wb),
             (front_x(wb), wb)],
            # Roof rail above it.
            [(xb, zr), (front_x(wt), wt), (glass_front_t, wt), (gr_t, wt), (rear_x(wt), wt),
             (xc, zr)],
            # A-pillar and C-pillar.
            [(front_x(wb), wb), (front_x(wt), wt), (glass_front_t, wt), (glass_front_b, wb)],
            [(gr_b, wb), (gr_t, wt), (rear_x(wt), wt), (rear_x(wb), wb)],
        ]
        for piece in pieces:
            obj.boxed([at(x, z, side) for x, z in piece], out)
        glass = [(glass_front_b, wb), (glass_front_t, wt), (gr_t, wt), (gr_b, wb)]
        length = glass_front_b - gr_b
        points = [at(x, z, side) for x, z in glass]
        # Seen from its own side; on the left the nose is on the picture's left.
        obj.polygon(points,
                    [region(WINDOWS, ((glass_front_b - x) if side > 0 else (x - gr_b)) / length,
                            (z - wb) / (wt - wb)) for x, z in glass], out)


# --- rear wing ---------------------------------------------------------------------------
# Over the deck; its top takes the top view's paint and stripes, its other faces and its
# struts are near-black.
def add_block(obj, x0, x1, y0, y1, z0, z1, boxed_faces=(), plain=BLACK):
    """A closed box; faces whose outward direction is in boxed_faces take the atlas's
    views, the others the single texel plain."""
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
        if outward in boxed_faces:
            obj.boxed(points, outward)
        else:
            obj.polygon(points, [plain] * len(points), outward)


WING_X = (-1.98, -1.76)
WING_Z = (-0.15, -0.11)
WING_HALF = 0.80


def add_wing(obj):
    x0, x1 = WING_X
    add_block(obj, x0, x1, -WING_HALF, WING_HALF, WING_Z[0], WING_Z[1], ((0, 0, 1),))
    for y in (-0.55, 0.55):
        deck = body_top(x1) - 0.01
        add_block(obj, x0 + 0.06, x1 - 0.06, y - 0.03, y + 0.03, deck, WING_Z[0] - 0.001)


# --- tail: light lenses and exhaust tips -------------------------------------------------
TAIL_X = STATIONS[-1][0]


def add_tail_parts(obj):
    """Lenses standing out of the tail face over the painted lights, and the exhaust
    tips; both reach back into the body, so each is a closed shell of its own."""
    for side in (1, -1):
        y0, y1 = sorted((side * TAIL_LIGHT_Y[0], side * TAIL_LIGHT_Y[1]))
        add_block(obj, TAIL_X - LENS_PROUD, TAIL_X + 0.01, y0, y1, TAIL_LIGHT_Z[0],
                  TAIL_LIGHT_Z[1], ((-1, 0, 0), (0, 1, 0), (0, -1, 0), (0, 0, 1), (0, 0, -1)))
        add_exhaust(obj, side * EXHAUST_Y)


def exhaust_ring(y, radius, x):
    return [(x, y + radius * math.cos(a), EXHAUST_Z + radius * math.sin(a))
            for a in (2 * math.pi * (i + 0.5) / EXHAUST_SEGMENTS
                      for i in range(EXHAUST_SEGMENTS))]


def add_exhaust(obj, y):
    tip = exhaust_ring(y, EXHAUST_R, TAIL_X - EXHAUST_PROUD)
    root = exhaust_ring(y, EXHAUST_R, TAIL_X + 0.01)
    obj.boxed(tip, (-1, 0, 0), [(TAIL_X, p[1], p[2]) for p in tip])   # the painted pipe
    obj.polygon(root, [METAL] * len(root), (1, 0, 0))
    for i in range(EXHAUST_SEGMENTS):
        j = (i + 1) % EXHAUST_SEGMENTS
        mid = [(tip[i][m] + tip[j][m]) / 2 for m in range(3)]
        obj.polygon([tip[i], tip[j], root[j], root[i]], [METAL] * 4,
                    (0, mid[1] - y, mid[2] - EXHAUST_Z))


# --- wheels -----------------------------------------------------------------------------
TYRE_EDGE = 0.97    # the disc picture's tyre reaches this far out of the half side
TREAD_INNER = 0.88  # and its tread ring starts here


def add_wheel(obj, x, side):
    """side +1 for the left wheels, -1 for the right ones."""
    zc = GROUND + WHEEL_RADIUS
    # One corner straight down, so the tyre touches the ground at z = -1.0.
    angles = [-math.pi / 2 + 2 * math.pi * i / WHEEL_SEGMENTS for i in range(WHEEL_SEGMENTS)]

    def rim(y):
        return [(x + WHEEL_RADIUS * math.cos(a), y, zc + WHEEL_RADIUS * math.sin(a))
                for a in angles]

    def disc(radius, a, mirrored):
        # Seen from outside: on the left the picture's right is the car's rear.
        c = -math.cos(a) if mirrored else math.cos(a)
        return region(WHEEL, 0.5 + 0.5 * radius * c, 0.5 + 0.5 * radius * math.sin(a))

    outer, inner = rim(side * WHEEL_OUTER), rim(side * WHEEL_INNER)
    obj.polygon(outer, [disc(TYRE_EDGE, a, side > 0) for a in angles], (0, side, 0))
    obj.polygon(inner, [disc(TYRE_EDGE, a, side < 0) for a in angles], (0, -side, 0))
    # Tread: the disc picture's grooved ring, outer edge of the tyre at its rim.
    for i in range(WHEEL_SEGMENTS):
        j = (i + 1) % WHEEL_SEGMENTS
        mid = angles[i] + math.pi / WHEEL_SEGMENTS
        obj.polygon([outer[i], inner[i], inner[j], outer[j]],
                    [disc(TYRE_EDGE, angles[i], side > 0), disc(TREAD_INNER, angles[i], side > 0),
                     disc(TREAD_INNER, angles[j], side > 0), disc(TYRE_EDGE, angles[j], side > 0)],
                    (math.cos(mid), 0, math.sin(mid)))


def make_body():
    obj = Obj()
    loft(obj, STATIONS)
    add_cabin(obj)
    add_wing(obj)
    add_tail_parts(obj)
    for x in AXLES:
        add_wheel(obj, x, +1)
        add_wheel(obj, x, -1)
    return obj


def make_throttle():
    """Glows over the tail lights and the exhaust tips, 1.5 cm behind them and a little
    larger, in the throttle picture's own layout (it is clear round each glow)."""
    obj = Obj()
    grow = 0.01
    x = TAIL_X - LENS_PROUD - OVERLAY_GAP
    for side in (1, -1):
        y0, y1 = TAIL_LIGHT_Y[0] - grow, TAIL_LIGHT_Y[1] + grow
        z0, z1 = TAIL_LIGHT_Z[0] - grow, TAIL_LIGHT_Z[1] + grow
        # Seen from behind the car's left is on the picture's left.
        quad = [(x, side * y0, z0), (x, side * y1, z0), (x, side * y1, z1), (x, side * y0, z1)]
        s = [(y1 - side * p[1]) / (y1 - y0) if side > 0 else (side * p[1] - y0) / (y1 - y0)
             for p in quad]
        obj.polygon(quad, [region(TAIL_GLOW, s[k], (p[2] - z0) / (z1 - z0))
                           for k, p in enumerate(quad)], (-1, 0, 0))
        y = side * EXHAUST_Y
        radius = EXHAUST_R + 0.005
        ring = exhaust_ring(y, radius, TAIL_X - EXHAUST_PROUD - OVERLAY_GAP)
        obj.polygon(ring, [region(EXHAUST_GLOW, 0.5 - 0.5 * (p[1] - y) / radius,
                                  0.5 + 0.5 * (p[2] - EXHAUST_Z) / radius) for p in ring],
                    (-1, 0, 0))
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
    for build in (lambda o: loft(o, STATIONS), add_cabin, add_wing, add_tail_parts,
                  lambda o: [add_wheel(o, x, s) for x in AXLES for s in (1, -1)]):
        part = Obj()
        build(part)
        assert signed_volume(part) > 0
    body = make_body()
    body.write(os.path.join(here, "car_body.obj"), "Zorvane player car: body")
    body.write(os.path.join(here, "ghost.obj"), "Zorvane ghost car: the body's shape")
    throttle = make_throttle()
    throttle.write(os.path.join(here, "car_throttle.obj"),
                   "Zorvane player car: throttle glows over the tail lights and exhausts")
    print("body %d triangles, %.2f m3; throttle %d triangles"
          % (body.triangles, signed_volume(body), throttle.triangles))


if __name__ == "__main__":
    main()
