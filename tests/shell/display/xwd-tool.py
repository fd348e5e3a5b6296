#!/usr/bin/env python3
"""Reads an X window dump (xwd) for the display test.

  xwd-tool.py bar FILE             prints "x y" of the transport bar's top-left corner: the
                                   first row holding the left panel's light top edge (colour
                                   C9CCD6) over the panel's whole width
  xwd-tool.py region FILE X Y W H  prints a digest of the pixels of that rectangle
  xwd-tool.py png FILE OUT         writes the dump as a PNG picture (to look at a failure)
  xwd-tool.py colours FILE X Y W H [X Y W H...]
                                   prints the number of distinct colours in each rectangle, a
                                   line each (a control drawn there shows several, a blank box one)
  xwd-tool.py dark FILE X Y W H    prints the number of dark pixels in that rectangle (red, green
                                   and blue adding up to less than 300: a dark text's strokes)
  xwd-tool.py strip FILE [Y]       prints "x y" of the active bus strip's top-left corner: the
                                   first row from row Y (the middle of the screen) holding a run
                                   of 100 pixels of its frame colour 283C8C in the left 700 pixels
  xwd-tool.py chain FILE           prints "x y" of the device chain's title: the left end of its
                                   text and the row of the rule after it (the lowest run of 24
                                   or more pixels of the header colour 3C4665)
  xwd-tool.py box FILE RRGGBB      prints "x y w h", the smallest rectangle holding every pixel of
                                   that colour (status 1 when none shows)
  xwd-tool.py rects FILE RRGGBB... prints "x y w h" a line for every solid rectangle of one of
                                   the colours (a connected area of it that fills its bounding
                                   box) at least 4 pixels wide and 3 high, by x then y
  xwd-tool.py run FILE X Y RRGGBB N
                                   prints "y h", the first run down column X from row Y of N or
                                   more pixels of that colour (status 1 when there is none)
"""

import hashlib
import struct
import sys
import zlib

PANEL_EDGE = 0xC9CCD6
PANEL_WIDTH = 345


def shift(mask):
    """The position of the mask's lowest set bit (0 for an empty mask)."""
    s = 0
    while mask and not (mask >> s) & 1:
        s += 1
    return s


def layout(data):
    """The dump's header: width, height, the offset of the first pixel, bytes per line, bytes per
    pixel, byte order and the red, green and blue masks."""
    fields = struct.unpack(">25I", data[:100])
    header_size, width, height, byte_order = fields[0], fields[4], fields[5], fields[7]
    bits_per_pixel, bytes_per_line = fields[11], fields[12]
    ncolors = fields[19]
    if bits_per_pixel not in (24, 32):
        sys.exit(f"unsupported dump: {bits_per_pixel} bits per pixel")
    order = "little" if byte_order == 0 else "big"
    return width, height, header_size + ncolors * 12, bytes_per_line, bits_per_pixel // 8, order, fields[14:17]


def read(path):
    data = open(path, "rb").read()
    width, height, offset, bytes_per_line, size, order, (red_mask, green_mask, blue_mask) = layout(data)
    rs, gs, bs = shift(red_mask), shift(green_mask), shift(blue_mask)

    def pixel(x, y):
        at = offset + y * bytes_per_line + x * size
        v = int.from_bytes(data[at:at + size], order)
        return (((v & red_mask) >> rs) << 16) | (((v & green_mask) >> gs) << 8) | ((v & blue_mask) >> bs)

    return width, height, pixel


def rows_of(path, colour):
    """The pixels of the colour by row: {y: [x, ...]} with each row's xs in order."""
    rows = {}
    for x, y in pixels_of(path, colour):
        rows.setdefault(y, []).append(x)
    for xs in rows.values():
        xs.sort()
    return rows


def first_run(xs, length, limit=None):
    """The left end of the first run of `length` neighbouring positions among the ordered xs
    (each left of `limit` when it is given), or None."""
    start = last = None
    for x in xs:
        if limit is not None and x >= limit:
            break
        if last is None or x != last + 1:
            start = x
        last = x
        if x - start + 1 == length:
            return start
    return None


def bar(path):
    rows = rows_of(path, PANEL_EDGE)
    for y in sorted(rows):
        x = first_run(rows[y], PANEL_WIDTH)
        if x is not None:
            print(x, y)
            return 0
    return 1


def region(path, x0, y0, w, h):
    data = open(path, "rb").read()
    width, height, offset, bytes_per_line, size, order, masks = layout(data)
    places = [byte_of(mask, size, order) for mask in masks]
    digest = hashlib.sha1()
    x1 = min(x0 + w, width)
    if None not in places:
        # The colour bytes of each row, the unused byte of a pixel left out.
        line = bytearray(max(x1 - x0, 0) * 3)
        for y in range(y0, min(y0 + h, height)):
            start = offset + y * bytes_per_line
            pixels = data[start + x0 * size:start + x1 * size]
            for channel, place in enumerate(places):
                line[channel::3] = pixels[place::size]
            digest.update(line)
    else:
        width, height, pixel = read(path)
        for y in range(y0, min(y0 + h, height)):
            digest.update(bytes(str([pixel(x, y) for x in range(x0, x1)]), "ascii"))
    print(digest.hexdigest())
    return 0


HEADER_TEXT = 0x3C4665
ACTIVE_STRIP_FRAME = 0x283C8C


def strip(path, top=None):
    width, height, _ = read(path)
    rows = rows_of(path, ACTIVE_STRIP_FRAME)
    for y in sorted(rows):
        x = first_run(rows[y], 100, min(width, 700)) if y >= (height // 2 if top is None else top) else None
        if x is not None:
            print(x, y)
            return 0
    return 1


def chain(path):
    width, height, pixel = read(path)
    rule = None
    rows = rows_of(path, HEADER_TEXT)
    for y in sorted(rows):
        x = first_run(rows[y], 24)
        if x is not None:
            rule = (x, y)
    if rule is None:
        return 1
    start, y = rule
    # The text ends 4 pixels before the rule; its left end is the leftmost pixel of its colour
    # in the rows around the rule, among the pixels joined to the text by runs of it.
    left = None
    for x in range(start - 5, max(start - 400, -1), -1):
        if any(pixel(x, yy) == HEADER_TEXT for yy in range(max(y - 7, 0), min(y + 5, height))):
            left = x
        elif left is not None and left - x > 12:
            break
    if left is None:
        return 1
    print(left, y)
    return 0


def colours(path, *rectangles):
    width, height, pixel = read(path)
    for at in range(0, len(rectangles), 4):
        x0, y0, w, h = rectangles[at:at + 4]
        seen = {pixel(x, y) for y in range(y0, min(y0 + h, height)) for x in range(x0, min(x0 + w, width))}
        print(len(seen))
    return 0


def dark(path, x0, y0, w, h):
    width, height, pixel = read(path)
    count = 0
    for y in range(y0, min(y0 + h, height)):
        for x in range(x0, min(x0 + w, width)):
            v = pixel(x, y)
            count += 1 if ((v >> 16) & 0xFF) + ((v >> 8) & 0xFF) + (v & 0xFF) < 300 else 0
    print(count)
    return 0


def pixels_of(path, colour):
    """The positions (x, y) of every pixel of the colour."""
    data = open(path, "rb").read()
    width, height, offset, bytes_per_line, size, order, masks = layout(data)
    # The colour as the dump stores it, searched for as bytes at pixel boundaries.
    value = 0
    for mask, part in zip(masks, ((colour >> 16) & 0xFF, (colour >> 8) & 0xFF, colour & 0xFF)):
        value |= (part << shift(mask)) & mask
    needle = value.to_bytes(size, order)
    found = set()
    at = data.find(needle, offset)
    while at != -1:
        y, within = divmod(at - offset, bytes_per_line)
        if within % size == 0 and within // size < width and y < height:
            found.add((within // size, y))
            at = data.find(needle, at + size)
        else:
            at = data.find(needle, at + 1)
    return found


def box(path, colour):
    found = pixels_of(path, colour)
    if not found:
        return 1
    xs = [p[0] for p in found]
    ys = [p[1] for p in found]
    x0, y0 = min(xs), min(ys)
    print(x0, y0, max(xs) - x0 + 1, max(ys) - y0 + 1)
    return 0


def rects(path, colours):
    out = []
    for colour in colours:
        left = pixels_of(path, colour)
        while left:
            start = left.pop()
            area = [start]
            todo = [start]
            while todo:
                x, y = todo.pop()
                for n in ((x + 1, y), (x - 1, y), (x, y + 1), (x, y - 1)):
                    if n in left:
                        left.remove(n)
                        area.append(n)
                        todo.append(n)
            xs = [p[0] for p in area]
            ys = [p[1] for p in area]
            x0, y0 = min(xs), min(ys)
            w, h = max(xs) - x0 + 1, max(ys) - y0 + 1
            if w >= 4 and h >= 3 and len(area) == w * h:
                out.append((x0, y0, w, h))
    for r in sorted(out):
        print(*r)
    return 0


def run(path, x, top, colour, length):
    _, height, pixel = read(path)
    start = None
    for y in range(top, height + 1):
        if y < height and pixel(x, y) == colour:
            if start is None:
                start = y
            continue
        if start is not None and y - start >= length:
            print(start, y - start)
            return 0
        start = None
    return 1


def byte_of(mask, size, order):
    """The byte of a pixel that holds the mask's channel, or None when the channel is not one
    whole byte."""
    s = shift(mask)
    if s % 8 or mask != 0xFF << s or s // 8 >= size:
        return None
    return s // 8 if order == "little" else size - 1 - s // 8


def png(path, out):
    data = open(path, "rb").read()
    width, height, offset, bytes_per_line, size, order, masks = layout(data)
    places = [byte_of(mask, size, order) for mask in masks]
    rows = bytearray()
    if None not in places:
        # Each channel a whole byte (as an X server stores 24-bit colour): the picture's rows
        # are the dump's bytes picked out channel by channel.
        line = bytearray(width * 3)
        for y in range(height):
            start = offset + y * bytes_per_line
            pixels = data[start:start + width * size]
            for channel, place in enumerate(places):
                line[channel::3] = pixels[place::size]
            rows.append(0)
            rows += line
    else:
        width, height, pixel = read(path)
        for y in range(height):
            rows.append(0)
            for x in range(width):
                rows += pixel(x, y).to_bytes(3, "big")

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    with open(out, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(bytes(rows), 6)))
        f.write(chunk(b"IEND", b""))
    return 0


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "bar":
        sys.exit(bar(sys.argv[2]))
    if len(sys.argv) == 7 and sys.argv[1] == "region":
        sys.exit(region(sys.argv[2], *map(int, sys.argv[3:])))
    if len(sys.argv) >= 7 and len(sys.argv) % 4 == 3 and sys.argv[1] == "colours":
        sys.exit(colours(sys.argv[2], *map(int, sys.argv[3:])))
    if len(sys.argv) == 7 and sys.argv[1] == "dark":
        sys.exit(dark(sys.argv[2], *map(int, sys.argv[3:])))
    if len(sys.argv) in (3, 4) and sys.argv[1] == "strip":
        sys.exit(strip(sys.argv[2], *map(int, sys.argv[3:])))
    if len(sys.argv) == 3 and sys.argv[1] == "chain":
        sys.exit(chain(sys.argv[2]))
    if len(sys.argv) == 4 and sys.argv[1] == "box":
        sys.exit(box(sys.argv[2], int(sys.argv[3], 16)))
    if len(sys.argv) >= 4 and sys.argv[1] == "rects":
        sys.exit(rects(sys.argv[2], [int(c, 16) for c in sys.argv[3:]]))
    if len(sys.argv) == 7 and sys.argv[1] == "run":
        sys.exit(run(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5], 16), int(sys.argv[6])))
    if len(sys.argv) == 4 and sys.argv[1] == "png":
        sys.exit(png(sys.argv[2], sys.argv[3]))
    sys.exit(__doc__)
