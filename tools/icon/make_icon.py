#!/usr/bin/env python3
"""Draws the suite's icon and writes it as a Windows .ico file.

The picture: a blue rounded square with a white arrow going down into an
open tray - a delivery arriving. Drawn from shapes with 4x4 samples per
pixel in each size, so the small sizes stay sharp; 256 pixels as PNG, the
others as 32-bit bitmaps with their mask.

    python3 tools/icon/make_icon.py common/base/kestrel.ico
"""
import struct
import sys
import zlib

SIZES = (16, 20, 24, 32, 40, 48, 64, 256)
SAMPLES = 4
TOP, BOTTOM = (0x3B, 0x86, 0xD1), (0x1C, 0x4E, 0x8C)
WHITE = (0xFF, 0xFF, 0xFF)


def inside_rounded(x, y, left, top, right, bottom, radius):
    cx = min(max(x, left + radius), right - radius)
    cy = min(max(y, top + radius), bottom - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2


def inside_arrow(x, y):
    # In units of the icon's side: a shaft and a head pointing down.
    if 0.43 <= x <= 0.57 and 0.16 <= y <= 0.46:
        return True
    return 0.46 <= y <= 0.66 and abs(x - 0.5) <= (0.66 - y) * 1.05


def inside_tray(x, y):
    wall = 0.085
    if not (0.18 <= x <= 0.82 and 0.56 <= y <= 0.84):
        return False
    return y >= 0.84 - wall or x <= 0.18 + wall or x >= 0.82 - wall


def pixel(size, px, py):
    """Premultiplied-free RGBA of one pixel: the average of its samples."""
    red = green = blue = alpha = 0.0
    for sy in range(SAMPLES):
        for sx in range(SAMPLES):
            x = (px + (sx + 0.5) / SAMPLES) / size
            y = (py + (sy + 0.5) / SAMPLES) / size
            if not inside_rounded(x, y, 0.02, 0.02, 0.98, 0.98, 0.18):
                continue
            if inside_arrow(x, y) or inside_tray(x, y):
                colour = WHITE
            else:
                colour = tuple(t + (b - t) * y for t, b in zip(TOP, BOTTOM))
            red += colour[0]
            green += colour[1]
            blue += colour[2]
            alpha += 1
    if alpha == 0:
        return (0, 0, 0, 0)
    return (round(red / alpha), round(green / alpha), round(blue / alpha), round(255 * alpha / SAMPLES ** 2))


def picture(size):
    return [[pixel(size, x, y) for x in range(size)] for y in range(size)]


def as_bitmap(size, rows):
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    colour = b"".join(bytes((b, g, r, a)) for row in reversed(rows) for (r, g, b, a) in row)
    stride = ((size + 31) // 32) * 4
    mask = bytearray()
    for row in reversed(rows):
        line = bytearray(stride)
        for x, (_, _, _, a) in enumerate(row):
            if a == 0:
                line[x // 8] |= 0x80 >> (x % 8)
        mask += line
    return header + colour + bytes(mask)


def as_png(size, rows):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    raw = b"".join(b"\0" + b"".join(bytes(p) for p in row) for row in rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main(path):
    images = [as_png(s, picture(s)) if s >= 256 else as_bitmap(s, picture(s)) for s in SIZES]
    offset = 6 + 16 * len(images)
    directory = b""
    for size, data in zip(SIZES, images):
        side = 0 if size >= 256 else size
        directory += struct.pack("<BBBBHHII", side, side, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    with open(path, "wb") as out:
        out.write(struct.pack("<HHH", 0, 1, len(images)) + directory + b"".join(images))


if __name__ == "__main__":
    main(sys.argv[1])
