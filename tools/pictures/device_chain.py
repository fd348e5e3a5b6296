#!/usr/bin/env python3
"""Writes resources/DeviceChain.mvrc: the device-chain view's pictures and texts.

The panels' buttons (settings 17157, bypass 17161, save 16965 and 16968, property page 17163,
preset 16966; a MIDI effect's settings 17158, property page 17164 and title icon 17166; an
instrument's settings 17159, property page 17165, title icon 17167 and its bank/patch and output
buttons 17193), the view's "Add" bars (17168-17170), the chain buttons (17025, 17184) and
the drag cursor 17009 are simple flat pictures (the background tile 17093 is the container
inspector's, tools/pictures/container_inspector.py) at the sizes the
controls take: a button strip holds its looks side by side and its states one below the
other. Run it from the checkout's root after a change and commit the result."""

PALETTE = {
    "k": 0x14181F,  # frame
    "g": 0x8C909C,  # face
    "h": 0xB4B8C4,  # hot or pressed face
    "y": 0xF0D040,  # on
    "w": 0xF4F4F4,  # glyph
    "d": 0x3A3F48,  # dark glyph
    "b": 0x2A3038,  # background
    "c": 0x323842,  # background pattern
    "l": 0xDADCE4,  # light face under a dark caption
    "p": 0xEEEFF3,  # lighter face under a dark caption
    "n": 0x48506C,  # dark face under a light caption
    "m": 0x545E80,  # the same, hot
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


def cell(canvas, x0, y0, w, h, face, glyph=None, gc="w", gx=None):
    """A framed cell with the glyph centred, or gx pixels from its left edge."""
    canvas.fill(x0, y0, x0 + w, y0 + h, face)
    canvas.frame(x0, y0, x0 + w, y0 + h, "k")
    if glyph:
        gh, gw = len(glyph), len(glyph[0])
        ox, oy = x0 + ((w - gw) // 2 if gx is None else gx), y0 + (h - gh) // 2
        for j, row in enumerate(glyph):
            for i, ch in enumerate(row):
                if ch == "1":
                    canvas.set(ox + i, oy + j, gc)


PLUS = ["00100", "00100", "11111", "00100", "00100"]
MINUS = ["00000", "00000", "11111", "00000", "00000"]
POWER = ["00100", "10101", "10101", "10001", "01110"]
DISK = ["11111", "10001", "11111", "11111", "11111"]
PAGE = ["11110", "10011", "10001", "10001", "11111"]
ARROW = ["11111", "01110", "00100"]
NOTE = ["00110", "00101", "00100", "11100", "11100"]
KEYS = ["1010101", "1010101", "1010101", "1111111", "1111111"]


def strip(w, h, looks, states, glyphs, faces, gx=None):
    """A strip of `looks` columns and `states` rows of w x h cells; glyphs is one glyph (a list
    of rows) or one glyph per state."""
    c = Canvas(w * looks, h * states, "k")
    for s in range(states):
        for l in range(looks):
            g = glyphs[s] if glyphs and isinstance(glyphs[0], list) else glyphs
            cell(c, l * w, s * h, w, h, faces[l], g, "d" if faces[l] in "ylp" else "w", gx)
    return c


def arrow_button(w, h, looks, states, faces):
    """A face with a drop-down arrow at the right, under a caption in the panel's frame colour."""
    c = Canvas(w * looks, h * states, "k")
    for s in range(states):
        for l in range(looks):
            x0, y0 = l * w, s * h
            cell(c, x0, y0, w, h, faces[l])
            for j, row in enumerate(ARROW):
                for i, ch in enumerate(row):
                    if ch == "1":
                        c.set(x0 + w - 9 + i, y0 + h // 2 - 1 + j, "d")
    return c


def preset_strip():
    return arrow_button(109, 17, 2, 2, ["p", "l"])


def add_bar():
    """The caption is centred in the bar; the plus stays clear of it at the left."""
    c = Canvas(220, 14, "k")
    for l in range(2):
        cell(c, l * 110, 0, 110, 14, "m" if l else "n", PLUS, "w", 5)
    return c


def title_icon(glyph, w=18, h=18):
    c = Canvas(w, h, "b")
    cell(c, 1, 1, w - 2, h - 2, "h", glyph, "d")
    return c


def wide_button(w, h):
    """Two looks (normal, on) of w x h side by side, two rows (unselected, selected), under a
    caption in the panel's frame colour."""
    c = Canvas(2 * w, 2 * h, "k")
    for s in range(2):
        for l in range(2):
            cell(c, l * w, s * h, w, h, "l" if l else "p")
    return c


def slider_back(w=90, h=13):
    """A slider's track: light, so that the dark name reads over it and over the bar."""
    c = Canvas(w, h, "p")
    c.frame(0, 0, w, h, "k")
    return c


def emit(out, ident, comment, canvas):
    used = sorted({ch for row in canvas.px for ch in row})
    out.append("// " + comment)
    out.append("BITMAP %d" % ident)
    out.append("{")
    for ch in used:
        out.append('    COLOR "%s" 0x%06X' % (ch, PALETTE[ch]))
    for row in canvas.px:
        out.append('    "%s"' % "".join(row))
    out.append("}")
    out.append("")


CURSOR = [
    "......##........",
    ".....#oo#.......",
    "....#oooo#......",
    "...#oooooo#.....",
    "..####oo####....",
    ".....#oo#.......",
    ".....#oo#.......",
    ".....#oo#.......",
    ".....#oo#.......",
    ".....#oo#.......",
    "..####oo####....",
    "...#oooooo#.....",
    "....#oooo#......",
    ".....#oo#.......",
    "......##........",
    "................",
]

STRINGS = [
    (345, "Show / Hide Settings"),
    (16856, "Bypass"),
    (16719, "Save Preset"),
    (16743, "Show Property Page"),
    (16793, "Select Preset [Shift+P] / [P]"),
    (248, "Device Chain"),
    (249, "Device Chain"),
    (250, "Choose Device Chain"),
    (117, "Save as Device Chain..."),
    (256, "Add FX"),
    (257, "Add NIVO"),
    (258, "Add Instrument"),
    (16676, "Paste"),
    (17033, "Insert"),
    (17034, "NIVO"),
    (17035, "Instrument"),
    (17036, "Audio Effect"),
    (17037, "Replace NIVO"),
    (17038, "Replace Audio Effect"),
    (16430, "Replace Instrument"),
    (368, "Cut"),
    (369, "Copy"),
    (370, "Paste"),
    (371, "Delete"),
    (16423, "Track ID %d"),
    (16651, "Assigned"),
    (362, "Presets..."),
    (16794, "Select Bank/Patch [Shift+B] / [B]"),
    (16589, "Instrument has multiple outputs. To switch: click and choose from menu."),
    (17026, "Ch%d:"),
]


def main():
    out = [
        "// The device-chain view's pictures and texts, written by tools/pictures/device_chain.py:",
        "// the panels' buttons, the \"Add\" bars, the chain buttons, the background tile, the drag",
        "// cursor, the tooltips, titles and menu texts.",
        "",
    ]
    emit(out, 17157, "Show / hide settings: 15 x 17, normal and on.", strip(15, 17, 2, 1, PLUS, ["g", "y"]))
    emit(out, 17161, "Bypass: 15 x 17, normal and on, unselected and selected rows.", strip(15, 17, 2, 2, POWER, ["g", "y"]))
    emit(out, 16965, "Save preset: 16 x 17.", strip(16, 17, 1, 1, DISK, ["g"]))
    emit(out, 16968, "Save preset, on: 16 x 17.", strip(16, 17, 1, 1, DISK, ["h"]))
    emit(out, 17163, "Property page: 17 x 17.", strip(17, 17, 1, 1, PAGE, ["g"]))
    emit(out, 17158, "A MIDI effect's show / hide settings: 15 x 17, normal and on.", strip(15, 17, 2, 1, NOTE, ["g", "y"]))
    emit(out, 17164, "A MIDI effect's property page: 17 x 17.", strip(17, 17, 1, 1, NOTE, ["g"]))
    emit(out, 17166, "A MIDI effect's title icon: 18 x 18.", title_icon(NOTE))
    emit(out, 17159, "An instrument's show / hide settings: 15 x 17, normal and on.", strip(15, 17, 2, 1, KEYS, ["g", "y"]))
    emit(out, 17165, "An instrument's property page: 17 x 17.", strip(17, 17, 1, 1, KEYS, ["g"]))
    emit(out, 17167, "An instrument's title icon: 16 x 17.", title_icon(KEYS, 16, 17))
    emit(out, 17193, "An instrument's bank/patch and output buttons: 125 x 17, normal and on, two rows.", wide_button(125, 17))
    emit(out, 16966, "Preset button: 109 x 17 with a drop-down arrow, normal and on, two rows.", preset_strip())
    for ident, what in ((17168, "Add FX"), (17169, "Add NIVO"), (17170, "Add Instrument")):
        emit(out, ident, "The \"%s\" bar: 110 x 14, normal and hot." % what, add_bar())
    emit(out, 17025, "Choose device chain: 128 x 17, the caption over a light face, the arrow at the right.",
         arrow_button(128, 17, 1, 1, ["l"]))
    emit(out, 17184, "Save as device chain: 16 x 17.", strip(16, 17, 1, 1, DISK, ["g"]))
    emit(out, 17003, "A parameter slider's track: 90 x 13.", slider_back())
    out.append("// Dragging a panel: an up and down arrow.")
    out.append("CURSOR 17009 HOTSPOT 7, 7")
    out.append("{")
    out.append('    COLOR "." TRANSPARENT')
    out.append('    COLOR "#" 0x000000')
    out.append('    COLOR "o" 0xFFFFFF')
    for row in CURSOR:
        out.append('    "%s"' % row)
    out.append("}")
    out.append("")
    out.append("STRINGTABLE")
    out.append("{")
    for ident, text in STRINGS:
        out.append('    %-7d "%s"' % (ident, text))
    out.append("}")
    with open("resources/DeviceChain.mvrc", "w") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
