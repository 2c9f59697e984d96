#!/usr/bin/env python3
"""Draws the program folder's pictures: the hand pointer HAND-M.CUR shown over the
buttons, drag.ico shown while a list row is carried, and the skin's x/arrow.png, the
macro list's drop-down arrow (a styled drop-down draws none of its own); and the
desktop icon packaging/tolvarin.png from the shapes of packaging/tolvarin.svg.

Run from anywhere: python3 tools/make_pictures.py. The pictures are drawn
from the character maps below ('#' black, '.' white, 'o' accent, ' ' clear) and
written as 32-bit icon resources with their AND masks."""
import os
import struct
import zlib

HAND = """
      ##
     #..#
     #..#
     #..#
     #..#
     #..###
     #..#..###
     #..#..#..##
  ## #..#..#..#.#
 #..##........#..#
 #...#...........#
  #..............#
   #.............#
   #............#
    #...........#
    #..........#
     #.........#
     #........#
      #.......#
      #########
"""

DRAG = """
 ##############
 #............#
 #.oooooooooo.#
 #............#
 ##############
 #............#
 #.oooooooo...#
 #............#
 ##############
       ##
      #..#
     #....#
    #......#
   ####..####
      #..#
      #..#
   ####..####
    #......#
     #....#
      #..#
       ##
"""

COLOURS = {"#": (0, 0, 0, 255), ".": (255, 255, 255, 255), "o": (46, 125, 50, 255)}


def rows_of(picture, size):
    lines = picture.strip("\n").split("\n")
    grid = [[" "] * size for _ in range(size)]
    for y, line in enumerate(lines[:size]):
        for x, ch in enumerate(line[:size]):
            grid[y][x] = ch
    return grid


def dib(grid, size):
    """BITMAPINFOHEADER, bottom-up BGRA pixels, then the 1-bit AND mask."""
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = bytearray()
    mask = bytearray()
    stride = ((size + 31) // 32) * 4
    for y in reversed(range(size)):
        bits = bytearray(stride)
        for x in range(size):
            ch = grid[y][x]
            if ch in COLOURS:
                r, g, b, a = COLOURS[ch]
            else:
                r, g, b, a = 0, 0, 0, 0
                bits[x // 8] |= 0x80 >> (x % 8)
            pixels += bytes((b, g, r, a))
        mask += bits
    return header + bytes(pixels) + bytes(mask)


def resource(kind, images):
    """kind 1 icon, 2 cursor; images are (size, grid, hot_x, hot_y)."""
    out = struct.pack("<HHH", 0, kind, len(images))
    offset = 6 + 16 * len(images)
    bodies = []
    for size, grid, hot_x, hot_y in images:
        body = dib(grid, size)
        planes_or_x, bits_or_y = (hot_x, hot_y) if kind == 2 else (1, 32)
        out += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, planes_or_x, bits_or_y, len(body), offset)
        offset += len(body)
        bodies.append(body)
    return out + b"".join(bodies)


# The icon's shapes on its 16-unit grid, painted in this order: those of tolvarin.svg.
ICON_SHAPES = [
    ("rect", (1, 1, 14, 14), (0xF4, 0xF4, 0xF0)),
    ("rect", (1, 1, 14, 4), (0x2E, 0x7D, 0x32)),
    ("rect", (3, 6.5, 10, 1), (0x55, 0x55, 0x55)),
    ("rect", (3, 8.5, 7, 1), (0x55, 0x55, 0x55)),
    ("rect", (3, 10.5, 10, 1), (0x55, 0x55, 0x55)),
    ("rect", (3, 12.5, 7, 1), (0x55, 0x55, 0x55)),
    ("circle", (12.5, 12, 2.5), (0xF9, 0xA8, 0x25)),
    ("frame", (1, 1, 14, 14, 0.5), (0x33, 0x33, 0x33)),
]


def inside(kind, geometry, x, y):
    if kind == "rect":
        left, top, width, height = geometry
        return left <= x < left + width and top <= y < top + height
    if kind == "circle":
        cx, cy, r = geometry
        return (x - cx) ** 2 + (y - cy) ** 2 <= r * r
    left, top, width, height, line = geometry
    outer = left <= x < left + width and top <= y < top + height
    inner = left + line <= x < left + width - line and top + line <= y < top + height - line
    return outer and not inner


def icon_pixels(size, samples=4):
    """RGBA rows; each pixel averages samples x samples points, so edges are smooth."""
    unit = size / 16.0
    rows = []
    for py in range(size):
        row = bytearray()
        for px in range(size):
            r = g = b = a = 0
            for sy in range(samples):
                for sx in range(samples):
                    x = (px + (sx + 0.5) / samples) / unit
                    y = (py + (sy + 0.5) / samples) / unit
                    colour = None
                    for kind, geometry, fill in ICON_SHAPES:
                        if inside(kind, geometry, x, y):
                            colour = fill
                    if colour:
                        r, g, b, a = r + colour[0], g + colour[1], b + colour[2], a + 255
            covered = a // 255
            if covered:
                row += bytes((r // covered, g // covered, b // covered, a // (samples * samples)))
            else:
                row += bytes(4)
        rows.append(bytes(row))
    return rows


ARROW = """
#########
 #######
  #####
   ###
    #
"""

ARROW_GREY = (74, 74, 74, 255)


def arrow_pixels():
    """RGBA rows of the arrow: '#' grey, everything else clear."""
    grid = rows_of(ARROW, 9)
    return [b"".join(bytes(ARROW_GREY if grid[y][x] == "#" else (0, 0, 0, 0)) for x in range(9)) for y in range(5)]


def png(rows, width, height):
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)  # 8-bit RGBA
    raw = b"".join(b"\0" + row for row in rows)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def main():
    top = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    data = os.path.join(top, "data")
    with open(os.path.join(data, "HAND-M.CUR"), "wb") as f:
        f.write(resource(2, [(32, rows_of(HAND, 32), 6, 0)]))
    with open(os.path.join(data, "drag.ico"), "wb") as f:
        f.write(resource(1, [(32, rows_of(DRAG, 32), 0, 0)]))
    with open(os.path.join(data, "x", "arrow.png"), "wb") as f:
        f.write(png(arrow_pixels(), 9, 5))
    with open(os.path.join(top, "packaging", "tolvarin.png"), "wb") as f:
        f.write(png(icon_pixels(48), 48, 48))


if __name__ == "__main__":
    main()
