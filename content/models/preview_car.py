#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Renders a car OBJ with its texture to a PNG, for checking a shape before the game
draws it: python3 preview_car.py BODY.obj TEXTURE.png VIEW OUT.png [OVERLAY.obj
OVERLAY.png [OPACITY]]. VIEW is chase, front, side, rear or top.

A small software rasteriser (standard library only, a few seconds a picture): the body
with back-face culling and depth test as the game draws it, the overlay blended over
it without culling or depth writes, unlit, nearest texel. The textures are the app's
PNGs (8-bit RGB or RGBA, not interlaced), as build/content/images/ holds them.
"""

import math
import struct
import sys
import zlib

WIDTH, HEIGHT, FOV = 480, 320, 40.0
VIEWS = {
    "chase": ((-7.0, -2.5, 2.2), (0.0, 0.0, -0.3)),
    "front": ((5.0, 3.5, 1.3), (0.0, 0.0, -0.4)),
    "side": ((0.0, 7.0, -0.2), (0.0, 0.0, -0.4)),
    "rear": ((-6.0, 2.5, 0.8), (0.0, 0.0, -0.4)),
    "top": ((0.01, 0.0, 9.0), (0.0, 0.0, 0.0)),
}


def load_obj(path):
    """Triangles as ((position, uv), (position, uv), (position, uv))."""
    positions, uvs, triangles = [], [], []
    for line in open(path):
        words = line.split()
        if not words:
            continue
        if words[0] == "v":
            positions.append(tuple(map(float, words[1:4])))
        elif words[0] == "vt":
            uvs.append(tuple(map(float, words[1:3])))
        elif words[0] == "f":
            corners = []
            for word in words[1:]:
                refs = word.split("/")
                uv = uvs[int(refs[1]) - 1] if len(refs) > 1 and refs[1] else (0.0, 0.0)
                corners.append((positions[int(refs[0]) - 1], uv))
            for i in range(1, len(corners) - 1):
                triangles.append((corners[0], corners[i], corners[i + 1]))
    return triangles


def load_png(path):
    """A texel lookup (u, v) -> (r, g, b, a), v = 0 at the picture's bottom row."""
    data = open(path, "rb").read()
    at, compressed = 8, b""
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        at += 12 + length
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            assert depth == 8 and colour in (2, 6) and body[12] == 0, "8-bit RGB(A) only"
        elif kind == b"IDAT":
            compressed += body
    channels = 3 if colour == 2 else 4
    raw, stride = zlib.decompress(compressed), width * channels
    rows, previous, at = [], bytearray(stride), 0
    for _ in range(height):
        kind, row = raw[at], bytearray(raw[at + 1:at + 1 + stride])
        at += 1 + stride
        for i in range(stride):
            left = row[i - channels] if i >= channels else 0
            up = previous[i]
            corner = previous[i - channels] if i >= channels else 0
            if kind == 1:
                row[i] = (row[i] + left) & 255
            elif kind == 2:
                row[i] = (row[i] + up) & 255
            elif kind == 3:
                row[i] = (row[i] + (left + up) // 2) & 255
            elif kind == 4:
                guess = left + up - corner
                pa, pb, pc = abs(guess - left), abs(guess - up), abs(guess - corner)
                best = left if pa <= pb and pa <= pc else (up if pb <= pc else corner)
                row[i] = (row[i] + best) & 255
        rows.append(row)
        previous = row

    def texel(u, v):
        x = min(width - 1, max(0, int(u * width)))
        y = min(height - 1, max(0, int((1.0 - v) * height)))
        p = rows[y][x * channels:(x + 1) * channels]
        return (p[0], p[1], p[2], p[3] if channels == 4 else 255)

    return texel


def render(layers, eye, target):
    """layers: (triangles, texel, opacity or None for the opaque, culled body)."""
    forward = [t - e for t, e in zip(target, eye)]
    length = math.sqrt(sum(c * c for c in forward))
    forward = [c / length for c in forward]
    right = [forward[1], -forward[0], 0.0]             # forward x (0, 0, 1)
    length = math.sqrt(sum(c * c for c in right))
    right = [c / length for c in right]
    up = [right[1] * forward[2] - right[2] * forward[1],
          right[2] * forward[0] - right[0] * forward[2],
          right[0] * forward[1] - right[1] * forward[0]]
    scale = (HEIGHT / 2) / math.tan(math.radians(FOV / 2))
    image = [[(40, 40, 50)] * WIDTH for _ in range(HEIGHT)]
    depth = [[float("inf")] * WIDTH for _ in range(HEIGHT)]

    def project(p):
        d = [p[k] - eye[k] for k in range(3)]
        z = sum(d[k] * forward[k] for k in range(3))
        x = sum(d[k] * right[k] for k in range(3))
        y = sum(d[k] * up[k] for k in range(3))
        return (WIDTH / 2 + scale * x / z, HEIGHT / 2 - scale * y / z, z)

    for triangles, texel, opacity in layers:
        for tri in triangles:
            s = [project(p) for p, _ in tri]
            area = (s[1][0] - s[0][0]) * (s[2][1] - s[0][1]) - \
                   (s[2][0] - s[0][0]) * (s[1][1] - s[0][1])
            # Counter-clockwise on screen has a negative area with y running down.
            if area == 0 or (opacity is None and area > 0):
                continue
            x0 = max(0, int(min(q[0] for q in s)))
            x1 = min(WIDTH - 1, int(max(q[0] for q in s)) + 1)
            y0 = max(0, int(min(q[1] for q in s)))
            y1 = min(HEIGHT - 1, int(max(q[1] for q in s)) + 1)
            for y in range(y0, y1 + 1):
                for x in range(x0, x1 + 1):
                    px, py = x + 0.5, y + 0.5
                    w0 = ((s[1][0] - px) * (s[2][1] - py) - (s[2][0] - px) * (s[1][1] - py)) / area
                    w1 = ((s[2][0] - px) * (s[0][1] - py) - (s[0][0] - px) * (s[2][1] - py)) / area
                    w2 = 1.0 - w0 - w1
                    if w0 < 0 or w1 < 0 or w2 < 0:
                        continue
                    w = (w0 / s[0][2], w1 / s[1][2], w2 / s[2][2])
                    z = 1.0 / sum(w)
                    if z > depth[y][x]:
                        continue
                    u = z * sum(w[k] * tri[k][1][0] for k in range(3))
                    v = z * sum(w[k] * tri[k][1][1] for k in range(3))
                    c = texel(u, v)
                    if opacity is None:
                        depth[y][x] = z
                        image[y][x] = c[:3]
                    else:
                        a = c[3] / 255.0 * opacity
                        old = image[y][x]
                        image[y][x] = tuple(int(old[k] * (1 - a) + c[k] * a) for k in range(3))
    return image


def write_png(path, image):
    raw = b"".join(b"\0" + bytes(c for pixel in row for c in pixel) for row in image)

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + \
            struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)

    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n")
        out.write(chunk(b"IHDR", struct.pack(">IIBBBBB", WIDTH, HEIGHT, 8, 2, 0, 0, 0)))
        out.write(chunk(b"IDAT", zlib.compress(raw)))
        out.write(chunk(b"IEND", b""))


def main(args):
    if len(args) not in (4, 6, 7) or args[2] not in VIEWS:
        sys.exit(__doc__)
    layers = [(load_obj(args[0]), load_png(args[1]), None)]
    if len(args) >= 6:
        opacity = float(args[6]) if len(args) == 7 else 1.0
        layers.append((load_obj(args[4]), load_png(args[5]), opacity))
    write_png(args[3], render(layers, *VIEWS[args[2]]))


if __name__ == "__main__":
    main(sys.argv[1:])
