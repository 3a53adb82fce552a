"""Reading and writing the PNG files of the themes, with the standard library.

Images live in memory as `Image`: width, height and a bytearray of 8-bit
RGB (opaque) or RGBA (straight alpha) pixels, rows top to bottom.
"""
import struct
import zlib

SIGNATURE = b"\x89PNG\r\n\x1a\n"


class Image:
    def __init__(self, width, height, channels=3, pixels=None):
        self.width = width
        self.height = height
        self.channels = channels
        self.pixels = pixels if pixels is not None else bytearray(width * height * channels)

    def index(self, x, y):
        return (y * self.width + x) * self.channels

    def rgb(self, x, y):
        i = self.index(x, y)
        return tuple(self.pixels[i:i + 3])

    def crop(self, left, top, width, height):
        out = Image(width, height, self.channels)
        row = width * self.channels
        for y in range(height):
            start = self.index(left, top + y)
            out.pixels[y * row:(y + 1) * row] = self.pixels[start:start + row]
        return out


def _chunks(data):
    position = len(SIGNATURE)
    while position < len(data):
        (length,) = struct.unpack(">I", data[position:position + 4])
        kind = data[position + 4:position + 8]
        yield kind, data[position + 8:position + 8 + length]
        position += 12 + length


def _paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def _unfilter(raw, width, height, bpp):
    stride = width * bpp
    out = bytearray(stride * height)
    previous = bytearray(stride)
    position = 0
    for y in range(height):
        kind = raw[position]
        line = bytearray(raw[position + 1:position + 1 + stride])
        position += 1 + stride
        if kind == 1:
            for i in range(bpp, stride):
                line[i] = (line[i] + line[i - bpp]) & 0xFF
        elif kind == 2:
            for i in range(stride):
                line[i] = (line[i] + previous[i]) & 0xFF
        elif kind == 3:
            for i in range(stride):
                left = line[i - bpp] if i >= bpp else 0
                line[i] = (line[i] + ((left + previous[i]) >> 1)) & 0xFF
        elif kind == 4:
            for i in range(stride):
                left = line[i - bpp] if i >= bpp else 0
                upper_left = previous[i - bpp] if i >= bpp else 0
                line[i] = (line[i] + _paeth(left, previous[i], upper_left)) & 0xFF
        elif kind != 0:
            raise ValueError("unknown PNG filter %d" % kind)
        out[y * stride:(y + 1) * stride] = line
        previous = line
    return out


def read(path):
    """8-bit RGB or RGBA, not interlaced: what rsvg-convert writes."""
    with open(path, "rb") as f:
        data = f.read()
    if not data.startswith(SIGNATURE):
        raise ValueError("%s is not a PNG file" % path)
    compressed = bytearray()
    for kind, body in _chunks(data):
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            if depth != 8 or colour not in (2, 6) or interlace:
                raise ValueError("%s: unsupported PNG layout" % path)
        elif kind == b"IDAT":
            compressed += body
    channels = 4 if colour == 6 else 3
    pixels = _unfilter(zlib.decompress(bytes(compressed)), width, height, channels)
    return Image(width, height, channels, pixels)


def _chunk(kind, body):
    crc = zlib.crc32(kind + body) & 0xFFFFFFFF
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", crc)


def _best_filter(line, previous):
    """None, Sub or Up, whichever leaves the smallest residues (the usual
    heuristic): gradients compress far better once filtered."""
    sub = bytes((line[i] - (line[i - 3] if i >= 3 else 0)) & 0xFF for i in range(len(line)))
    up = bytes((line[i] - previous[i]) & 0xFF for i in range(len(line)))

    def cost(row):
        return sum(v if v < 128 else 256 - v for v in row)

    return min(((0, bytes(line)), (1, sub), (2, up)), key=lambda c: cost(c[1]))


def write(path, image):
    """An opaque truecolour PNG: no alpha channel and no transparency chunk."""
    if image.channels != 3:
        raise ValueError("theme images are written opaque")
    stride = image.width * 3
    raw = bytearray()
    previous = bytes(stride)
    for y in range(image.height):
        line = image.pixels[y * stride:(y + 1) * stride]
        kind, filtered = _best_filter(line, previous)
        raw.append(kind)
        raw += filtered
        previous = line
    header = struct.pack(">IIBBBBB", image.width, image.height, 8, 2, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(SIGNATURE)
        f.write(_chunk(b"IHDR", header))
        f.write(_chunk(b"IDAT", zlib.compress(bytes(raw), 9)))
        f.write(_chunk(b"IEND", b""))
