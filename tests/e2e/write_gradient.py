#!/usr/bin/env python3
"""Writes a PNG whose every pixel names its own place, so that one pixel read off the screen
tells how far a view has scrolled: red is x mod 256, green y mod 256, blue the high bits of
both (x // 256 in the high nibble, y // 256 in the low one).

    write_gradient.py OUT.png WIDTH HEIGHT
"""
import struct
import sys
import zlib


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def main():
    out, width, height = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    rows = bytearray()
    for y in range(height):
        rows.append(0)
        for x in range(width):
            rows += bytes((x & 255, y & 255, ((x >> 8) << 4 | (y >> 8)) & 255))
    with open(out, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(bytes(rows), 6)))
        f.write(chunk(b"IEND", b""))


if __name__ == "__main__":
    main()
