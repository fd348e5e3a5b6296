#!/usr/bin/env python3
"""Writes resources/ShellDialogsPictures.mvrc: the pictures of the About and Trademarks dialogs.

The About picture (141) is a panel with the product's name in block letters; the animation
picture (561) is a small round note that moves over it. The three trademark pictures (328, 329,
330) are plain panels labelled with the name of the technology they stand for, with a white
surround that the dialog draws transparent. Run it from the checkout's root after a change and
commit the result."""

FONT = {
    "A": ["01110", "10001", "10001", "11111", "10001", "10001", "10001"],
    "E": ["11111", "10000", "10000", "11110", "10000", "10000", "11111"],
    "I": ["01110", "00100", "00100", "00100", "00100", "00100", "01110"],
    "M": ["10001", "11011", "10101", "10101", "10001", "10001", "10001"],
    "N": ["10001", "11001", "10101", "10011", "10001", "10001", "10001"],
    "O": ["01110", "10001", "10001", "10001", "10001", "10001", "01110"],
    "P": ["11110", "10001", "10001", "11110", "10000", "10000", "10000"],
    "R": ["11110", "10001", "10001", "11110", "10100", "10010", "10001"],
    "S": ["01111", "10000", "10000", "01110", "00001", "00001", "11110"],
    "V": ["10001", "10001", "10001", "10001", "10001", "01010", "00100"],
    "W": ["10001", "10001", "10001", "10101", "10101", "11011", "10001"],
    "3": ["11110", "00001", "00001", "01110", "00001", "00001", "11110"],
    " ": ["00000"] * 7,
}


class Canvas:
    def __init__(self, w, h, c):
        self.w, self.h = w, h
        self.px = [[c] * w for _ in range(h)]

    def set(self, x, y, c):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.px[y][x] = c

    def fill(self, x0, y0, x1, y1, c):
        for y in range(y0, y1):
            for x in range(x0, x1):
                self.set(x, y, c)

    def frame(self, x0, y0, x1, y1, c):
        for x in range(x0, x1):
            self.set(x, y0, c)
            self.set(x, y1 - 1, c)
        for y in range(y0, y1):
            self.set(x0, y, c)
            self.set(x1 - 1, y, c)

    def text(self, s, scale, c):
        """The text in block letters, centred."""
        width = len(s) * 6 * scale - scale
        x0 = (self.w - width) // 2
        y0 = (self.h - 7 * scale) // 2
        for i, ch in enumerate(s):
            glyph = FONT[ch]
            for gy, row in enumerate(glyph):
                for gx, bit in enumerate(row):
                    if bit == "1":
                        self.fill(x0 + (i * 6 + gx) * scale, y0 + gy * scale,
                                  x0 + (i * 6 + gx + 1) * scale, y0 + (gy + 1) * scale, c)


def emit(out, ident, comment, canvas, palette):
    used = sorted({c for row in canvas.px for c in row})
    out.append("// " + comment)
    out.append("BITMAP %d" % ident)
    out.append("{")
    for c in used:
        out.append('    COLOR "%s" 0x%06X' % (c, palette[c]))
    for row in canvas.px:
        out.append('    "%s"' % "".join(row))
    out.append("}")
    out.append("")


def main():
    palette = {
        "w": 0xFFFFFF,  # white (transparent in the trademark pictures)
        "p": 0x2E4A62,  # About panel
        "e": 0x5E86A8,  # About panel edge
        "t": 0xE8EEF4,  # About letters
        "n": 0xF0C040,  # the moving note
        "k": 0x202020,  # dark outline
        "m": 0xFF00FF,  # magenta
        "g": 0x4F7F7F,  # trademark panel
        "l": 0xF4F4F4,  # trademark letters (not pure white, which is transparent)
    }
    out = ["// The About and Trademarks dialogs' pictures, written by tools/pictures/shell_dialogs.py",
           "// (run it again after a change there).", ""]

    about = Canvas(200, 120, "p")
    about.frame(0, 0, 200, 120, "e")
    about.frame(1, 1, 199, 119, "e")
    about.text("MORVANE", 3, "t")
    emit(out, 141, "The About picture: 200 x 120.", about, palette)

    note = Canvas(24, 24, "p")
    for y in range(24):
        for x in range(24):
            d = (x - 11.5) ** 2 + (y - 11.5) ** 2
            if d <= 11 ** 2:
                note.set(x, y, "k" if d > 9.5 ** 2 else "n")
    emit(out, 561, "The About animation's moving picture: 24 x 24.", note, palette)

    for ident, label in ((330, "ASIO"), (329, "REWIRE"), (328, "MP3")):
        panel = Canvas(96, 40, "w")
        panel.fill(4, 4, 92, 36, "g")
        panel.text(label, 2, "l")
        emit(out, ident, "A trademark panel labelled %s: 96 x 40, white around it." % label, panel, palette)

    with open("resources/ShellDialogsPictures.mvrc", "w") as f:
        f.write("\n".join(out))


if __name__ == "__main__":
    main()
