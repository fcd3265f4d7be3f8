#!/usr/bin/env python3
"""Draws the synchronisation page's pictures into resources/pack/img/misc:

  cloud_64.png     64 x 64 RGBA: a cloud in #3A7BD5 with a white up and down
                   arrow, anti-aliased on transparent.
  wait64x64.gif    64 x 64 GIF89a, transparent, 12 looping frames of 80 ms: a
                   ring of 12 dots, #505050 fading to #C8C8C8, one step a frame.
  wait200x200.gif  the same ring drawn at 200 x 200 (the account page's busy
                   picture).

Run by hand (python3 tools/art/sync_images.py); the outputs are committed and
the build only packs them. Standard library only.
"""
import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "..", "resources", "pack", "img", "misc")
SIZE = 64
SUB = 4  # samples per pixel and axis


def inside_cloud(x, y):
    circles = [(22, 34, 12), (34, 26, 15), (46, 35, 11)]
    for cx, cy, r in circles:
        if (x - cx) ** 2 + (y - cy) ** 2 <= r * r:
            return True
    # the flat base with rounded ends
    if 20 <= x <= 48 and 30 <= y <= 46:
        return True
    for cx in (20, 48):
        if (x - cx) ** 2 + (y - 38) ** 2 <= 64 and 30 <= y <= 46:
            return True
    return False


def inside_arrow(x, y, cx, up):
    # shaft 4 wide, head a triangle 12 wide and 7 high; 22 high in all
    top, bottom = 22.0, 44.0
    if not up:
        y = top + bottom - y
    if top <= y <= top + 7:
        half = (y - top) / 7.0 * 6.0
        return abs(x - cx) <= half
    return top + 7 < y <= bottom and abs(x - cx) <= 2.0


def png_chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def cloud_png():
    rows = []
    for py in range(SIZE):
        row = bytearray([0])  # filter: none
        for px in range(SIZE):
            cloud = white = 0
            for sy in range(SUB):
                for sx in range(SUB):
                    x = px + (sx + 0.5) / SUB
                    y = py + (sy + 0.5) / SUB
                    if inside_cloud(x, y):
                        cloud += 1
                        if inside_arrow(x, y, 28.0, True) or inside_arrow(x, y, 40.0, False):
                            white += 1
            n = SUB * SUB
            a = cloud / n
            if cloud == 0:
                row += bytes([0, 0, 0, 0])
                continue
            w = white / cloud
            r = round(0x3A + (255 - 0x3A) * w)
            g = round(0x7B + (255 - 0x7B) * w)
            b = round(0xD5 + (255 - 0xD5) * w)
            row += bytes([r, g, b, round(255 * a)])
        rows.append(bytes(row))
    raw = b"".join(rows)
    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", header) +
            png_chunk(b"IDAT", zlib.compress(raw, 9)) + png_chunk(b"IEND", b""))


def grey(step):
    # step 0 is the head of the ring (#505050), step 11 its faintest dot
    v = round(0x50 + (0xC8 - 0x50) * step / 11.0)
    return (v, v, v)


def lzw_literal(indices, min_size):
    """LZW codes that are all literals, with a clear code before the table
    would widen the codes: valid for every decoder, and simple."""
    clear = 1 << min_size
    end = clear + 1
    width = min_size + 1
    limit = (1 << width) - (clear + 2) - 1
    codes = [clear]
    run = 0
    for i in indices:
        if run == limit:
            codes.append(clear)
            run = 0
        codes.append(i)
        run += 1
    codes.append(end)
    out = bytearray()
    acc = bits = 0
    for c in codes:
        acc |= c << bits
        bits += width
        while bits >= 8:
            out.append(acc & 0xFF)
            acc >>= 8
            bits -= 8
    if bits:
        out.append(acc & 0xFF)
    blocks = bytearray([min_size])
    for i in range(0, len(out), 255):
        part = out[i:i + 255]
        blocks += bytes([len(part)]) + part
    blocks.append(0)
    return bytes(blocks)


def wait_gif(size=SIZE):
    # palette: 0 transparent, 1..12 the greys of steps 0..11, padded to 16
    palette = [(255, 255, 255)] + [grey(s) for s in range(12)] + [(0, 0, 0)] * 3
    out = bytearray(b"GIF89a")
    out += struct.pack("<HHBBB", size, size, 0xF3, 0, 0)  # global table of 16
    for c in palette:
        out += bytes(c)
    out += b"\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00"  # loop for ever
    scale = size / float(SIZE)
    centre, ring, dot = 32.0 * scale, 22.0 * scale, 4.6 * scale
    dots = []
    for i in range(12):
        angle = -math.pi / 2 + i * 2 * math.pi / 12
        dots.append((centre + ring * math.cos(angle), centre + ring * math.sin(angle)))
    for frame in range(12):
        pixels = []
        for py in range(size):
            for px in range(size):
                index = 0
                for i, (cx, cy) in enumerate(dots):
                    dx = px + 0.5 - cx
                    dy = py + 0.5 - cy
                    if dx * dx + dy * dy <= dot * dot:
                        step = (frame - i) % 12
                        index = 1 + step
                        break
                pixels.append(index)
        # graphic control: dispose to background, transparent index 0, 8 cs
        out += b"\x21\xF9\x04" + bytes([0x09]) + struct.pack("<H", 8) + b"\x00\x00"
        out += b"\x2C" + struct.pack("<HHHHB", 0, 0, size, size, 0)
        out += lzw_literal(pixels, 4)
    out += b"\x3B"
    return bytes(out)


def main():
    os.makedirs(OUT, exist_ok=True)
    with open(os.path.join(OUT, "cloud_64.png"), "wb") as f:
        f.write(cloud_png())
    with open(os.path.join(OUT, "wait64x64.gif"), "wb") as f:
        f.write(wait_gif())
    with open(os.path.join(OUT, "wait200x200.gif"), "wb") as f:
        f.write(wait_gif(200))


if __name__ == "__main__":
    main()
