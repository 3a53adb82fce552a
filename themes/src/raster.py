"""From SVG to the opaque PNG files the shell draws.

The shell decodes images at 16 bits per pixel and draws overlays with a
colour key: the colour of the image's own top-left pixel shows nothing.
There is no alpha, so the soft edges of a shape are blended here, against
the picture the image will be drawn over (`under`, at the image's place
on it); pixels that stay almost clear become the key colour.
"""
import os
import subprocess
import tempfile

import pngio

KEY = (255, 0, 255)
# Below this opacity (of 255) a pixel is left to the key.
CLEAR = 20


def to565(r, g, b):
    return ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3)


KEY565 = to565(*KEY)


def render(document, width, height):
    """The SVG document rendered by rsvg-convert, as RGBA."""
    with tempfile.TemporaryDirectory() as folder:
        source = os.path.join(folder, "in.svg")
        target = os.path.join(folder, "out.png")
        with open(source, "w", encoding="utf-8") as f:
            f.write(document)
        subprocess.run(["rsvg-convert", "--width", str(width), "--height", str(height),
                        "--format", "png", "--output", target, source], check=True)
        image = pngio.read(target)
    if image.channels == 3:
        rgba = pngio.Image(width, height, 4)
        for i in range(width * height):
            rgba.pixels[4 * i:4 * i + 3] = image.pixels[3 * i:3 * i + 3]
            rgba.pixels[4 * i + 3] = 255
        return rgba
    return image


def _avoid_key(r, g, b):
    # A drawn pixel that the 16-bit key test would take for the key moves
    # one green step away from it.
    if to565(r, g, b) == KEY565:
        g = 8
    return r, g, b


def opaque(document, width, height, base=(0, 0, 0)):
    """A picture drawn opaque: the rendering laid over a plain colour."""
    rgba = render(document, width, height)
    out = pngio.Image(width, height)
    src, dst = rgba.pixels, out.pixels
    for i in range(width * height):
        a = src[4 * i + 3]
        for c in range(3):
            dst[3 * i + c] = (src[4 * i + c] * a + base[c] * (255 - a) + 127) // 255
    return out


def keyed(document, width, height, under=None, left=0, top=0, edge=(128, 128, 128)):
    """A picture drawn with its top-left colour transparent. Its soft edges
    are blended over `under` (an opaque Image) at (left, top), or over the
    plain colour `edge` where `under` does not reach."""
    rgba = render(document, width, height)
    out = pngio.Image(width, height)
    src, dst = rgba.pixels, out.pixels
    for y in range(height):
        for x in range(width):
            i = y * width + x
            a = src[4 * i + 3]
            if a < CLEAR or (x == 0 and y == 0):
                dst[3 * i:3 * i + 3] = bytes(KEY)
                continue
            ux, uy = left + x, top + y
            if under is not None and 0 <= ux < under.width and 0 <= uy < under.height:
                base = under.rgb(ux, uy)
            else:
                base = edge
            pixel = [(src[4 * i + c] * a + base[c] * (255 - a) + 127) // 255 for c in range(3)]
            dst[3 * i:3 * i + 3] = bytes(_avoid_key(*pixel))
    return out


def paste(target, image, left, top):
    """`image` drawn on `target` the way the shell draws it: pixels of the
    image's top-left colour (compared at 16 bits) leave `target` showing."""
    key = to565(*image.rgb(0, 0))
    for y in range(image.height):
        ty = top + y
        if not 0 <= ty < target.height:
            continue
        for x in range(image.width):
            tx = left + x
            if not 0 <= tx < target.width:
                continue
            pixel = image.rgb(x, y)
            if to565(*pixel) != key:
                i = target.index(tx, ty)
                target.pixels[i:i + 3] = bytes(pixel)


def copy(image):
    return pngio.Image(image.width, image.height, image.channels, bytearray(image.pixels))
