#!/usr/bin/env python3
"""Draws the transport button pictures that the other transport panels do not use.

    tools/skingen/make_transport_images.py [RESOURCES_FOLDER]   (default: plugin/resources)

Writes images/{VCRPause.gif, VCRRewind.gif, VCRFastForward.gif, VCREnd.gif}: 24 x 24, dark
glyphs on the light grey of VCRBegin.gif. The output is committed; run this again after changing it.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(__file__))
from make_default_skin import ROOT, write_gif  # noqa: E402

SIZE = 24
BACKGROUND = (228, 228, 228)
INK = (32, 32, 32)


def triangle(x, y, base, tip):
    """A triangle with its full-height side at column base and its point at column tip, over
    rows 5 to 18 like the other pictures."""
    if not 5 <= y <= 18:
        return False
    reach = min(y - 5, 18 - y)  # 0 at the corners, 6 in the middle
    length = reach * abs(tip - base) // 6
    if base < tip:
        return base <= x <= base + length
    return base - length <= x <= base


def picture(draw):
    return [[INK if draw(x, y) else BACKGROUND for x in range(SIZE)] for y in range(SIZE)]


PICTURES = {
    "VCRPause.gif": lambda x, y: 6 <= y <= 17 and (7 <= x <= 9 or 14 <= x <= 16),
    "VCRRewind.gif": lambda x, y: triangle(x, y, 11, 5) or triangle(x, y, 18, 12),
    "VCRFastForward.gif": lambda x, y: triangle(x, y, 5, 11) or triangle(x, y, 12, 18),
    "VCREnd.gif": lambda x, y: (16 <= x <= 18 and 5 <= y <= 18) or triangle(x, y, 5, 14),
}


def main():
    images = os.path.join(ROOT, "images")
    os.makedirs(images, exist_ok=True)
    for name, draw in PICTURES.items():
        write_gif(os.path.join(images, name), SIZE, SIZE, picture(draw))


if __name__ == "__main__":
    main()
