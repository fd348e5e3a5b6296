#!/usr/bin/env python3
"""Writes resources/TransportBarPictures.mvrc: the transport bar's pictures as pixel text.

The pictures are drawn here from a few shapes so that their look stays consistent: the bar's
panel colour with a light top edge and a dark bottom edge, recessed wells where the controls
sit, bevelled buttons whose symbol lights up in colour when the button is on, and light display
fields, on which the fields' dark texts read, with a small up/down arrow pair at the right. Run
it from the checkout's root after a change and commit the result."""

import sys

PALETTE = {
    ".": 0xFF00FF,
    "p": 0x9A9EAD,  # panel
    "l": 0xC9CCD6,  # light edge
    "s": 0x6F737F,  # shadow edge
    "k": 0x343434,  # dark line
    "w": 0x7E8291,  # well (recess behind a control)
    "f": 0xDCDFE8,  # display field
    "g": 0x4C5266,  # display field edge
    "a": 0x4C5371,  # display arrows
    "b": 0x8A8E9C,  # button face
    "h": 0xABAFBD,  # button face, hot
    "d": 0x767A88,  # button face, pressed
    "F": 0xF0F2F7,  # field button face, hot
    "D": 0xB8BCC9,  # field button face, pressed
    "x": 0x2A2D35,  # symbol
    "G": 0x40D040,  # play green
    "R": 0xE03030,  # record red
    "r": 0x702828,  # record red, dim
    "Y": 0xF0C040,  # amber
    "B": 0x5890F0,  # blue
}


class Canvas:
    def __init__(self, w, h, c="p"):
        self.w, self.h = w, h
        self.px = [[c] * w for _ in range(h)]

    def set(self, x, y, c):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.px[y][x] = c

    def fill(self, x0, y0, x1, y1, c):
        for y in range(y0, y1):
            for x in range(x0, x1):
                self.set(x, y, c)

    def frame(self, x0, y0, x1, y1, tl, br):
        for x in range(x0, x1):
            self.set(x, y0, tl)
            self.set(x, y1 - 1, br)
        for y in range(y0, y1):
            self.set(x0, y, tl)
            self.set(x1 - 1, y, br)

    def blit(self, other, x0, y0):
        for y in range(other.h):
            for x in range(other.w):
                self.set(x0 + x, y0 + y, other.px[y][x])

    def rows(self):
        return ["".join(r) for r in self.px]


def panel(w, h, wells=()):
    c = Canvas(w, h, "p")
    c.fill(0, 0, w, 1, "l")
    c.fill(0, h - 2, w, h - 1, "s")
    c.fill(0, h - 1, w, h, "k")
    for (x, y, cw, ch) in wells:
        c.frame(x - 1, y - 1, x + cw + 1, y + ch + 1, "s", "l")
        c.fill(x, y, x + cw, y + ch, "w")
    return c


def triangle_right(c, cx, cy, size, col):
    # A right-pointing triangle: column i spans the rows within size - 1 - i of cy.
    for i in range(size):
        half = size - 1 - i
        for y in range(cy - half, cy + half + 1):
            c.set(cx - size // 2 + i, y, col)


def triangle_left(c, cx, cy, size, col):
    for i in range(size):
        half = size - 1 - i
        for y in range(cy - half, cy + half + 1):
            c.set(cx + size // 2 - i, y, col)


def disc(c, cx, cy, r, col):
    for y in range(cy - r, cy + r + 1):
        for x in range(cx - r, cx + r + 1):
            if (x - cx) ** 2 + (y - cy) ** 2 <= r * r + r:
                c.set(x, y, col)


def button_cell(w, h, look, symbol, on_field=False):
    """look: normal, pressed, hot, on, onpressed. symbol(c, on) draws the symbol. A button
    with the display fields' face (on_field=True) carries a text."""
    faces = {"normal": "b", "pressed": "d", "hot": "h", "on": "b", "onpressed": "d"}
    if on_field:
        faces = {"normal": "f", "pressed": "D", "hot": "F", "on": "f", "onpressed": "D"}
    face = faces[look]
    c = Canvas(w, h, face)
    sunken = look in ("pressed", "onpressed")
    c.frame(0, 0, w, h, "k", "k")
    c.frame(1, 1, w - 1, h - 1, "s" if sunken else "l", "l" if sunken else "s")
    symbol(c, look in ("on", "onpressed"))
    return c


def strip(w, h, looks, symbol, states=1, state_symbol=None, on_field=False):
    """One row per state, one column per look."""
    out = Canvas(w * len(looks), h * states)
    for s in range(states):
        for i, look in enumerate(looks):
            sym = (lambda c, on, s=s: state_symbol(c, on, s)) if state_symbol else symbol
            out.blit(button_cell(w, h, look, sym, on_field), i * w, s * h)
    return out


def field(w, h, arrows=True):
    c = Canvas(w, h, "f")
    c.frame(0, 0, w, h, "g", "s")
    if arrows:
        ax = w - 5
        for i in range(3):
            for x in range(ax - i, ax + i + 1):
                c.set(x, 3 + i, "a")
                c.set(x, h - 4 - i, "a")
    return c


# Symbols -------------------------------------------------------------------------------------

def play_symbol(c, on):
    triangle_right(c, c.w // 2 + 1, c.h // 2, 8, "G" if on else "x")


def record_symbol(c, on, state=0):
    cols = ["r", "R", "R", "R", "r"]
    disc(c, c.w // 2, c.h // 2, 6, cols[state] if (on or state) else "x")


def rewind_symbol(c, on):
    cx, cy = c.w // 2, c.h // 2
    c.fill(cx - 6, cy - 5, cx - 4, cy + 6, "Y" if on else "x")
    triangle_left(c, cx + 1, cy, 6, "Y" if on else "x")


def jog_back_symbol(c, on):
    cx, cy = c.w // 2, c.h // 2
    triangle_left(c, cx - 2, cy, 5, "Y" if on else "x")
    triangle_left(c, cx + 3, cy, 5, "Y" if on else "x")


def jog_forward_symbol(c, on):
    cx, cy = c.w // 2, c.h // 2
    triangle_right(c, cx - 2, cy, 5, "Y" if on else "x")
    triangle_right(c, cx + 3, cy, 5, "Y" if on else "x")


def lamp_symbol(colour):
    def draw(c, on):
        c.fill(3, c.h // 2 - 2, 7, c.h // 2 + 2, colour if on else "x")
    return draw


def arrow_cursor_symbol(c, on):
    col = "B" if on else "x"
    for i in range(8):
        c.fill(c.w // 2 - 3, 3 + i, c.w // 2 - 3 + i // 2 + 1, 4 + i, col)


def automation_symbol(c, on):
    col = "B" if on else "x"
    pts = [(4, 10), (8, 6), (12, 9), (16, 4), (20, 8), (24, 5)]
    for (x0, y0), (x1, y1) in zip(pts, pts[1:]):
        for x in range(x0, x1 + 1):
            y = y0 + (y1 - y0) * (x - x0) // max(1, x1 - x0)
            c.set(x, y, col)
            c.set(x, y + 1, col)


def snap_symbol(c, on):
    col = "B" if on else "x"
    for x in range(3, c.w - 3, 3):
        c.fill(x, 4, x + 1, c.h - 4, col)


def loop_symbol(c, on):
    col = "Y" if on else "x"
    c.frame(5, 4, c.w - 5, c.h - 4, col, col)
    triangle_right(c, c.w // 2, 4, 3, col)


def loop_selection_symbol(c, on):
    col = "Y" if on else "x"
    c.fill(5, 4, 6, c.h - 4, col)
    c.fill(c.w - 6, 4, c.w - 5, c.h - 4, col)
    c.fill(7, c.h // 2, c.w - 7, c.h // 2 + 1, col)


def metronome_symbol(c, on):
    col = "Y" if on else "x"
    for i in range(8):
        c.fill(c.w // 2 - i // 2, 3 + i, c.w // 2 + i // 2 + 1, 4 + i, col)
    c.fill(c.w // 2, 4, c.w // 2 + 1, 9, "b")


def plain_symbol(c, on):
    pass


def main():
    out = []
    add = out.append
    add("// The transport bar's pictures, written by tools/pictures/transport_bar.py (run it again")
    add("// after a change there). Magenta is transparent where a picture has it.")
    add("")

    def emit(bid, canvas, what):
        add(f"// {what}: {canvas.w} x {canvas.h}.")
        add(f"BITMAP {bid}")
        add("{")
        used = sorted({ch for row in canvas.px for ch in row})
        for ch in used:
            add(f'    COLOR "{ch}" 0x{PALETTE[ch]:06X}')
        for row in canvas.rows():
            add(f'    "{row}"')
        add("}")
        add("")

    emit(337, panel(8, 40), "The background tile along the bar")
    left_wells = [(6, 13, 77, 15), (85, 13, 35, 15), (122, 13, 53, 15), (177, 13, 17, 15),
                  (196, 13, 33, 15), (231, 13, 22, 15), (255, 13, 34, 15), (291, 13, 16, 15),
                  (309, 13, 16, 15), (327, 13, 16, 15)]
    emit(17081, panel(345, 40, left_wells), "The left panel: tempo, TAP, swing, metronome, time, arm, solo, mute")
    right_wells = [(3, 13, 27, 15), (32, 13, 29, 15), (63, 13, 16, 15), (81, 13, 50, 15), (133, 13, 26, 15),
                   (161, 13, 30, 15), (193, 15, 106, 15), (300, 13, 10, 19), (312, 13, 26, 15)]
    emit(17080, panel(340, 40, right_wells), "The right panel: tools, snap, loop, master fader and meter, CPU")

    big4 = ["normal", "hot", "on", "onpressed"]
    three = ["normal", "hot", "on"]
    emit(17067, strip(34, 40, big4, play_symbol), "Play: normal, hot, on, on-pressed")
    emit(17070, strip(34, 40, big4, None, 5, record_symbol), "Record: normal, hot, on, on-pressed; five blink states")
    emit(17071, strip(26, 40, three, rewind_symbol), "Rewind: normal, hot, on")
    emit(17060, strip(26, 40, three, jog_back_symbol), "Jog backward: normal, hot, on")
    emit(17061, strip(26, 40, three, jog_forward_symbol), "Jog forward: normal, hot, on")
    emit(17077, strip(35, 15, ["normal", "pressed", "hot"], plain_symbol, on_field=True), "TAP: normal, pressed, hot")
    emit(17072, strip(27, 15, three, arrow_cursor_symbol), "Selection tool: normal, hot, on")
    emit(17058, strip(29, 15, three, automation_symbol), "Automation tool: normal, hot, on")
    emit(17062, strip(26, 15, three, loop_symbol), "Loop on/off: normal, hot, on")
    emit(17063, strip(30, 15, three, loop_selection_symbol), "Loop to selection: normal, hot, on")
    emit(17064, strip(17, 15, three, metronome_symbol), "Metronome: normal, hot, on")
    emit(17078, strip(16, 15, three, snap_symbol), "Snap on/off: normal, hot, on")
    emit(17073, field(50, 15, False), "Snap size: one look")
    emit(17142, strip(16, 15, ["normal", "on"], lamp_symbol("R")), "Global arm: normal, on")
    emit(17144, strip(16, 15, ["normal", "on"], lamp_symbol("Y")), "Global mute: normal, on")
    emit(17143, strip(16, 15, ["normal", "on"], lamp_symbol("G")), "Global solo: normal, on")
    emit(17083, field(26, 15, False), "CPU: one look")
    emit(17059, field(77, 15), "Tempo field")
    emit(17074, field(33, 15), "Time field 1")
    emit(17076, field(22, 15), "Time field 2")
    emit(17075, field(34, 15), "Time field 3")
    emit(17082, field(53, 15), "Swing field")

    path = sys.argv[1] if len(sys.argv) > 1 else "resources/TransportBarPictures.mvrc"
    with open(path, "w") as f:
        f.write("\n".join(out))


if __name__ == "__main__":
    main()
