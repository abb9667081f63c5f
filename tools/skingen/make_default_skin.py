#!/usr/bin/env python3
"""Draws the default skin's images and writes its "skin" file.

    tools/skingen/make_default_skin.py [RESOURCES_FOLDER]   (default: plugin/resources)

Writes Skins/default/{skin, mute.png, passthrough.png, qbutton.up.png, qbutton.down.png} and
images/{peakOn.gif, peakOff.gif}. The output is committed; run this again after changing it.
Only the standard library is used: PNG through zlib, GIF through a small LZW encoder.
"""
import os
import struct
import sys
import zlib

ROOT = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..", "plugin", "resources")


def write_png(path, width, height, pixels):
    """pixels: rows of (r, g, b) tuples."""
    raw = b"".join(b"\x00" + bytes(c for p in row for c in p) for row in pixels)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
    data += chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(data)


def lzw_encode(indices, min_code_size):
    clear, end = 1 << min_code_size, (1 << min_code_size) + 1
    table = {(i,): i for i in range(clear)}
    next_code, code_size = end + 1, min_code_size + 1
    out, bits, nbits = bytearray(), 0, 0

    def emit(code):
        nonlocal bits, nbits
        bits |= code << nbits
        nbits += code_size
        while nbits >= 8:
            out.append(bits & 0xFF)
            bits >>= 8
            nbits -= 8

    emit(clear)
    current = ()
    for index in indices:
        candidate = current + (index,)
        if candidate in table:
            current = candidate
            continue
        emit(table[current])
        if next_code < 4096:
            table[candidate] = next_code
            next_code += 1
            if next_code > (1 << code_size) and code_size < 12:
                code_size += 1
        else:
            emit(clear)
            table = {(i,): i for i in range(clear)}
            next_code, code_size = end + 1, min_code_size + 1
        current = (index,)
    if current:
        emit(table[current])
    emit(end)
    if nbits:
        out.append(bits & 0xFF)
    return bytes(out)


def write_gif(path, width, height, pixels):
    """pixels: rows of (r, g, b); at most 256 distinct colours. Always a 256-entry palette, so
    every image written here has the same depth."""
    palette = []
    lookup = {}
    indices = []
    for row in pixels:
        for p in row:
            if p not in lookup:
                lookup[p] = len(palette)
                palette.append(p)
            indices.append(lookup[p])
    assert len(palette) <= 256
    palette += [(0, 0, 0)] * (256 - len(palette))
    data = b"GIF89a" + struct.pack("<HHBBB", width, height, 0xF7, 0, 0)
    data += bytes(c for p in palette for c in p)
    data += b"," + struct.pack("<HHHHB", 0, 0, width, height, 0)
    encoded = lzw_encode(indices, 8)
    data += bytes([8])
    for i in range(0, len(encoded), 255):
        block = encoded[i:i + 255]
        data += bytes([len(block)]) + block
    data += b"\x00;"
    with open(path, "wb") as f:
        f.write(data)


def lerp(a, b, t):
    return tuple(int(round(x + (y - x) * t)) for x, y in zip(a, b))


def badge(size, colour, draw):
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            row.append(colour if draw(x, y, size) else (0, 0, 0))
        rows.append(row)
    return rows


def mute_shape(x, y, n):
    # A circle with a slash: the module is muted.
    cx = cy = (n - 1) / 2
    r = (x - cx) ** 2 + (y - cy) ** 2
    ring = (n * 0.30) ** 2 <= r <= (n * 0.44) ** 2
    slash = abs((x - cx) - (y - cy)) <= n * 0.06 and r <= (n * 0.44) ** 2
    return ring or slash


def passthrough_shape(x, y, n):
    # An arrow pointing right: input goes straight to the output.
    shaft = n * 0.42 <= y <= n * 0.58 and n * 0.12 <= x <= n * 0.6
    head = x >= n * 0.55 and abs(y - n / 2) <= (n * 0.88 - x) * 0.9 and x <= n * 0.88
    return shaft or head


def button(width, height, top, bottom):
    rows = []
    for y in range(height):
        c = lerp(top, bottom, y / (height - 1))
        row = []
        for x in range(width):
            edge = x in (0, width - 1) or y in (0, height - 1)
            row.append(lerp(c, (60, 60, 60), 0.6) if edge else c)
        rows.append(row)
    return rows


def meter(width, height, lit):
    rows = []
    for y in range(height):
        t = 1.0 - y / (height - 1)  # 0 at the bottom, 1 at the top
        if t < 0.6:
            c = lerp((20, 170, 40), (200, 210, 30), t / 0.6)
        elif t < 0.85:
            c = lerp((200, 210, 30), (240, 140, 20), (t - 0.6) / 0.25)
        else:
            c = lerp((240, 140, 20), (230, 30, 20), (t - 0.85) / 0.15)
        if not lit:
            c = lerp(c, (25, 25, 25), 0.8)
        gap = y % 3 == 2  # segment lines
        row = []
        for x in range(width):
            border = x in (0, width - 1)
            row.append((12, 12, 12) if border or gap else c)
        rows.append(row)
    return rows


SKIN = """# The default skin of Dorvel: every key. Other skins need only the keys they change.
name = Dorvel Default
author = Quorel
author.url = https://quorel.example/skins
description = The default look: light module boxes on a dark grey canvas.

background.color = 58,60,64,255
cable.sample.color = 230,200,60,255
cable.midi.color = 90,170,240,255
cable.frequency.color = 230,110,200,255
cable.magnitude.color = 200,120,255,255
cable.discrete.color = 25,128,25,255
cable.sample.color.selected = 255,240,120,255
cable.midi.color.selected = 150,210,255,255
cable.frequency.color.selected = 255,160,230,255
cable.magnitude.color.selected = 230,170,255,255
cable.discrete.color.selected = 25,204,25,255
cable.sample.color.hover = 255,255,180,255
cable.midi.color.hover = 200,235,255,255
cable.frequency.color.hover = 255,200,240,255
cable.magnitude.color.hover = 240,210,255,255
cable.discrete.color.hover = 128,153,25,255
cable.sample.stipple = SOLID
cable.midi.stipple = DASHED
cable.frequency.stipple = DOTTED
cable.magnitude.stipple = DASH_DOT_DASH
cable.discrete.stipple = SOLID

connector.sample.color = 230,200,60,255
connector.midi.color = 90,170,240,255
connector.frequency.color = 230,110,200,255
connector.magnitude.color = 200,120,255,255
connector.discrete.color = 25,128,25,255
connector.sample.color.selected = 255,240,120,255
connector.midi.color.selected = 150,210,255,255
connector.frequency.color.selected = 255,160,230,255
connector.magnitude.color.selected = 230,170,255,255
connector.discrete.color.selected = 25,204,25,255
connector.sample.color.hover = 255,255,180,255
connector.midi.color.hover = 200,235,255,255
connector.frequency.color.hover = 255,200,240,255
connector.magnitude.color.hover = 240,210,255,255
connector.discrete.color.hover = 128,153,25,255
connector.in.spacing = 8
connector.out.spacing = 8
connector.hover.delta = 2

body.color.top = 236,236,232,255
body.color.bottom = 196,198,200,255
body.color.hover = 250,250,210,255
body.color.selected = 255,214,120,255
body.font.color = 20,20,24,255
body.status.active.font.color = 20,120,30,255
body.status.inactive.font.color = 120,120,120,255
defective.color = 220,40,40,255
outline.color = 30,30,34,255
radar.font.color = 220,220,220,255
radar.box.color = 200,200,200,255
radar.content.color = 90,90,96,255
selectionbox.color = 120,180,255,255

qbutton.color.up = 224,224,224,255
qbutton.color.down = 160,168,180,255
qbutton.up = qbutton.up.png
qbutton.down = qbutton.down.png
qbar.color = 212,214,218,255
dorvel.window.background.color = 232,232,234,255
application.window.background.color = 222,222,226,255

mute.image = mute.png
passthrough.image = passthrough.png

font.body.normal.mac = DejaVuSans.ttf
font.body.state.mac = DejaVuSans-Bold.ttf
font.HUD.mac = DejaVuSansMono.ttf
font.body.groups.mac = DIXON1.TTF
"""


def main():
    skin = os.path.join(ROOT, "Skins", "default")
    images = os.path.join(ROOT, "images")
    os.makedirs(skin, exist_ok=True)
    os.makedirs(images, exist_ok=True)
    with open(os.path.join(skin, "skin"), "w") as f:
        f.write(SKIN)
    write_png(os.path.join(skin, "mute.png"), 32, 32, badge(32, (235, 60, 50), mute_shape))
    write_png(os.path.join(skin, "passthrough.png"), 32, 32, badge(32, (250, 200, 40), passthrough_shape))
    write_png(os.path.join(skin, "qbutton.up.png"), 64, 16, button(64, 16, (245, 245, 245), (205, 205, 210)))
    write_png(os.path.join(skin, "qbutton.down.png"), 64, 16, button(64, 16, (170, 178, 190), (140, 148, 160)))
    write_gif(os.path.join(images, "peakOn.gif"), 10, 100, meter(10, 100, True))
    write_gif(os.path.join(images, "peakOff.gif"), 10, 100, meter(10, 100, False))


if __name__ == "__main__":
    main()
