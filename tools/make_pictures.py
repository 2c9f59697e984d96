#!/usr/bin/env python3
"""Draws the program folder's pointer pictures: the hand pointer HAND-M.CUR shown
over the buttons, and drag.ico shown while a list row is carried.

Run from anywhere: python3 tools/make_pictures.py. The pictures are drawn
from the character maps below ('#' black, '.' white, 'o' accent, ' ' clear) and
written as 32-bit icon resources with their AND masks."""
import os
import struct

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


def main():
    data = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "data")
    with open(os.path.join(data, "HAND-M.CUR"), "wb") as f:
        f.write(resource(2, [(32, rows_of(HAND, 32), 6, 0)]))
    with open(os.path.join(data, "drag.ico"), "wb") as f:
        f.write(resource(1, [(32, rows_of(DRAG, 32), 0, 0)]))


if __name__ == "__main__":
    main()
