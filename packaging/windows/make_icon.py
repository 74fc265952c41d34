#!/usr/bin/env python3
"""Draws the program's icon, vorun_backup.ico, at every size Windows asks for (16 to 256 px).

The same picture as the window draws for itself at run time (view_win/look.cpp): the title strip's
blue tile with rounded corners, a white database cylinder with two bands, and a white clock badge
at the lower right. Each size is drawn anew (not scaled down from the largest), with 8x8 samples a
pixel, so the small ones stay sharp. Sizes up to 128 are stored as bitmaps, 256 as a PNG, as
Windows' own icons are. Standard library only; run it again when the drawing changes:
    python3 packaging/windows/make_icon.py src/view_win/vorun_backup.ico
"""
import math
import struct
import sys
import zlib

SIZES = [16, 20, 24, 32, 40, 48, 64, 96, 128, 256]
TILE = (33, 103, 188)   # the title strip's colour
WHITE = (255, 255, 255)


def ellipse_distance(x, y, cx, cy, a, b):
    """Distance, near enough, from (x, y) to the ellipse's outline."""
    dx, dy = (x - cx) / a, (y - cy) / b
    f = dx * dx + dy * dy - 1.0
    gx, gy = 2 * dx / a, 2 * dy / b
    g = math.hypot(gx, gy) or 1e-9
    return abs(f) / g


def segment_distance(x, y, x0, y0, x1, y1):
    vx, vy = x1 - x0, y1 - y0
    t = max(0.0, min(1.0, ((x - x0) * vx + (y - y0) * vy) / (vx * vx + vy * vy)))
    return math.hypot(x - (x0 + t * vx), y - (y0 + t * vy))


def colour_at(x, y, s):
    """The colour (r, g, b, a) of the point (x, y) of a picture of side s, a = 0 or 1."""
    # The tile with rounded corners.
    r = s * 0.18
    qx, qy = min(x, s - x), min(y, s - y)
    if qx < 0 or qy < 0:
        return None
    if qx < r and qy < r and math.hypot(r - qx, r - qy) > r:
        return None
    c = TILE
    # The cylinder: body, top and bottom caps; then its bands in the tile's colour.
    bx, by, bw, bh = s * 0.17, s * 0.20, s * 0.50, s * 0.56
    cap = s * 0.15
    ccx, a, b = bx + bw / 2, bw / 2, cap / 2
    top, bottom = by + cap / 2, by + bh - cap / 2
    inside = (bx <= x <= bx + bw and top <= y <= bottom) or \
        ((x - ccx) / a) ** 2 + ((y - top) / b) ** 2 <= 1 or \
        ((x - ccx) / a) ** 2 + ((y - bottom) / b) ** 2 <= 1
    if inside:
        c = WHITE
        band = max(1.0, s * 0.035) / 2
        for f in (0.0, 0.30, 0.60):
            ey = by + f * (bh - cap) + cap / 2
            if (f == 0.0 or y >= ey) and ellipse_distance(x, y, ccx, ey, a, b) <= band:
                c = TILE
    # The badge: a white disc ringed in the tile's colour, with the clock's hands.
    cx = cy = s * 0.72
    rb = s * 0.20
    ring = max(1.0, s * 0.04) / 2
    d = math.hypot(x - cx, y - cy)
    if d <= rb + ring:
        c = WHITE if d <= rb - ring else TILE
        hand = max(1.5, s * 0.04) / 2
        if segment_distance(x, y, cx, cy, cx, cy - rb * 0.62) <= hand or \
                segment_distance(x, y, cx, cy, cx + rb * 0.48, cy) <= hand:
            c = TILE
    return c


def draw(s, samples=8):
    """Rows of (r, g, b, a) bytes, top row first, colours not premultiplied."""
    rows = []
    step = 1.0 / samples
    for py in range(s):
        row = []
        for px in range(s):
            sr = sg = sb = n = 0
            for j in range(samples):
                for i in range(samples):
                    c = colour_at(px + (i + 0.5) * step, py + (j + 0.5) * step, s)
                    if c:
                        sr += c[0]
                        sg += c[1]
                        sb += c[2]
                        n += 1
            if n:
                row.append((round(sr / n), round(sg / n), round(sb / n), round(255 * n / samples ** 2)))
            else:
                row.append((0, 0, 0, 0))
        rows.append(row)
    return rows


def png(rows):
    s = len(rows)
    raw = b"".join(b"\0" + bytes(v for p in row for v in p) for row in rows)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", s, s, 8, 6, 0, 0, 0)) + \
        chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def dib(rows):
    """A 32-bit icon bitmap: header (twice the height, for the mask), BGRA rows bottom up, mask."""
    s = len(rows)
    header = struct.pack("<IiiHHIIiiII", 40, s, 2 * s, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = b"".join(bytes(v for r, g, b, a in row for v in (b, g, r, a)) for row in reversed(rows))
    stride = ((s + 31) // 32) * 4
    mask = bytearray()
    for row in reversed(rows):
        bits = bytearray(stride)
        for x, p in enumerate(row):
            if p[3] == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    return header + pixels + bytes(mask)


def main(out):
    images = []
    for s in SIZES:
        rows = draw(s, 8 if s <= 64 else 4)
        images.append((s, png(rows) if s >= 256 else dib(rows)))
    offset = 6 + 16 * len(images)
    head = struct.pack("<HHH", 0, 1, len(images))
    entries = b""
    for s, data in images:
        entries += struct.pack("<BBBBHHII", s % 256, s % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    with open(out, "wb") as f:
        f.write(head + entries + b"".join(d for _, d in images))


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "vorun_backup.ico")
