#!/usr/bin/env python3
"""Draws the program's icon (two panes on a blue tile, the left one reddish,
the right one greenish) and writes the bundle icons into backend/app/icons/:
32x32.png, 128x128.png, 128x128@2x.png, icon.ico and icon.icns."""
import os
import struct
import zlib

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "icons")
TILE = (0x2F, 0x5F, 0xD0, 255)
LEFT = (0xFD, 0xEC, 0xEC, 255)
RIGHT = (0xE6, 0xF6, 0xEA, 255)


def inside_rounded(x, y, x0, y0, x1, y1, r):
    cx = min(max(x, x0 + r), x1 - r)
    cy = min(max(y, y0 + r), y1 - r)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def draw(size):
    s = size / 32.0
    rows = []
    for py in range(size):
        row = bytearray([0])
        for px in range(size):
            x, y = (px + 0.5) / s, (py + 0.5) / s
            colour = (0, 0, 0, 0)
            if inside_rounded(x, y, 0, 0, 32, 32, 6):
                colour = TILE
                if inside_rounded(x, y, 6, 7, 14, 25, 2):
                    colour = LEFT
                elif inside_rounded(x, y, 18, 7, 26, 25, 2):
                    colour = RIGHT
            row += bytes(colour)
        rows.append(bytes(row))
    raw = b"".join(rows)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def ico(pngs):
    out = struct.pack("<HHH", 0, 1, len(pngs))
    offset = 6 + 16 * len(pngs)
    for size, data in pngs:
        out += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    return out + b"".join(data for _, data in pngs)


def icns(pngs):
    kinds = {32: b"ic11", 128: b"ic07", 256: b"ic08"}
    body = b"".join(kinds[size] + struct.pack(">I", len(data) + 8) + data for size, data in pngs)
    return b"icns" + struct.pack(">I", len(body) + 8) + body


def main():
    os.makedirs(HERE, exist_ok=True)
    pngs = [(size, draw(size)) for size in (32, 128, 256)]
    files = {"32x32.png": pngs[0][1], "128x128.png": pngs[1][1], "128x128@2x.png": pngs[2][1],
             "icon.ico": ico(pngs), "icon.icns": icns(pngs)}
    for name, data in files.items():
        with open(os.path.join(HERE, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
