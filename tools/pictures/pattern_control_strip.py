#!/usr/bin/env python3
"""Writes resources/PatternControlStrip.mvrc: the pattern editor's first control strip.

Its pictures are drawn simply at the sizes the strip lays out with: the background's left end,
tile and right end (35 high), the New and Send buttons (normal and lit cells), the Preview and
Record buttons (normal, hot, pressed), the pattern name and lane drop-downs, the record options
arrow, the three tool buttons and the length spinner. Also the strip's texts and its record
options menu 17008. Run it from the checkout's root after a change and commit the result."""

import importlib.util
import os

_spec = importlib.util.spec_from_file_location(
    "shell_dialogs", os.path.join(os.path.dirname(__file__), "shell_dialogs.py"))
_shared = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(_shared)
Canvas, emit = _shared.Canvas, _shared.emit

PALETTE = {
    "b": 0x5A6080,  # strip face
    "h": 0x8A90B0,  # strip highlight
    "s": 0x2C3048,  # strip shadow
    "f": 0xD8DAE2,  # button face
    "l": 0xF0E070,  # lit button face
    "k": 0x303040,  # frame and marks
    "r": 0xD02020,  # record mark
    "g": 0x20A040,  # play mark
    "w": 0xFFFFFF,  # hot face
    "t": 0x4060C0,  # tool marks
}

STRINGS = [
    (213, "Editor:"),
    (214, "Free"),
    (215, "Step"),
    (231, "M:B:T"),
    (232, "%d steps"),
    (233, "Pattern length: %s"),
    (234, "Pattern length: %s (Measures:Beats:Ticks)"),
    (343, "Set Step Mode Editor"),
    (344, "Set Free Mode Editor"),
    (356, "Send"),
    (357, "New"),
    (16588, "Pattern Files (*.ptn)|*.ptn|"),
    (16654, "Step Record Mode: %s"),
    (16656, "Overwrite Record Mode: %s"),
    (16657, "Constant Velocity: %s"),
    (16659, "Record Pattern [Shift+R]"),
    (16660, "Preview Pattern [Shift+Space]"),
    (16668, "Open Pattern..."),
    (16669, "Save Pattern As...[Shift+S]"),
    (16670, "Duplicate Pattern [Shift+D]"),
    (16671, "New Pattern [Shift+N]"),
    (16672, "Send Pattern to Track [Shift+T].\\nYou can either click this button, or drag it to the Vuvado Viroru or Arrange pane."),
    (16782, "Pattern Name: %s"),
    (16918, "Export loop to WAV file"),
    (16997, "Automatically send new patterns to Arrange pane"),
    (17052, "Notes Tool [T]/[Ctrl+Alt+N]"),
    (17053, "Selection Tool [T]/[Ctrl+Alt+S]"),
    (17054, "Automation Tool [T]/[Ctrl+Alt+A]"),
    (17134, "Track %d, Layer %d,"),
]


def button(w, h, face):
    c = Canvas(w, h, face)
    c.frame(0, 0, w, h, "k")
    return c


def cells(w, h, faces):
    """Cells of w x h side by side, one per face."""
    c = Canvas(w * len(faces), h, faces[0])
    for i, face in enumerate(faces):
        c.fill(i * w, 0, i * w + w, h, face)
        c.frame(i * w, 0, i * w + w, h, "k")
    return c


def arrow_down(c, x, y):
    for i in range(3):
        for j in range(i, 5 - i):
            c.set(x + j, y + i, "k")


def main():
    out = ["// The pattern editor's first control strip, written by",
           "// tools/pictures/pattern_control_strip.py (run it again after a change there).",
           "",
           '#include "resource.h"',
           ""]

    left = Canvas(20, 35, "b")
    left.fill(0, 0, 20, 1, "h")
    left.fill(0, 34, 20, 35, "s")
    left.fill(0, 0, 1, 35, "h")
    emit(out, 360, "The background's left end: 20 x 35.", left, PALETTE)
    tile = Canvas(8, 35, "b")
    tile.fill(0, 0, 8, 1, "h")
    tile.fill(0, 34, 8, 35, "s")
    emit(out, 361, "The background's tile: 8 x 35.", tile, PALETTE)
    right = Canvas(14, 35, "b")
    right.fill(0, 0, 14, 1, "h")
    right.fill(0, 34, 14, 35, "s")
    right.fill(13, 0, 14, 35, "s")
    emit(out, 362, "The background's right end: 14 x 35.", right, PALETTE)

    new = cells(48, 17, ["f", "l"])
    for x0 in (0, 48):
        new.fill(x0 + 7, 6, x0 + 12, 11, "t")
    emit(out, 17175, "New: normal and lit cells of 48 x 17.", new, PALETTE)
    send = cells(60, 17, ["f", "l"])
    for x0 in (0, 60):
        for i in range(4):
            send.fill(x0 + 7 + i, 5 + i, x0 + 8 + i, 12 - i, "t")
    emit(out, 17176, "Send: normal and lit cells of 60 x 17.", send, PALETTE)

    for ident, face, what in ((170, "f", "normal"), (171, "l", "hot")):
        c = button(47, 17, face)
        for i in range(5):
            c.fill(20 + i, 4 + i, 21 + i, 13 - i, "g")
        emit(out, ident, "Preview, %s: 47 x 17." % what, c, PALETTE)
    for ident, face, what in ((172, "f", "normal"), (173, "l", "hot"), (177, "w", "pressed")):
        c = button(47, 17, face)
        c.fill(20, 5, 27, 12, "r")
        emit(out, ident, "Record, %s: 47 x 17." % what, c, PALETTE)

    name = button(45, 17, "f")
    name.fill(27, 2, 28, 15, "k")
    arrow_down(name, 33, 7)
    emit(out, 389, "The pattern name drop-down: 45 x 17 (caps 10 and 18).", name, PALETTE)
    options = button(13, 17, "f")
    arrow_down(options, 4, 7)
    emit(out, 595, "The record options arrow: 13 x 17.", options, PALETTE)

    for ident, mark, what in ((17174, "s", "Selection"), (17173, "n", "Notes"), (17172, "a", "Automation")):
        c = cells(26, 17, ["f", "l"])
        for x0 in (0, 26):
            if mark == "s":
                c.frame(x0 + 8, 4, x0 + 18, 13, "t")
            elif mark == "n":
                c.fill(x0 + 8, 7, x0 + 18, 10, "t")
            else:
                for i in range(10):
                    c.set(x0 + 8 + i, 12 - i, "t")
        emit(out, ident, "The %s tool: normal and lit cells of 26 x 17." % what, c, PALETTE)

    for ident, face, what in ((424, "f", "normal"), (434, "l", "on")):
        c = button(145, 17, face)
        c.fill(127, 2, 128, 15, "k")
        arrow_down(c, 133, 7)
        emit(out, ident, "The lane selector, %s: 145 x 17 (caps 10 and 18)." % what, c, PALETTE)

    spinner = button(97, 17, "f")
    spinner.fill(72, 1, 73, 16, "k")
    for i in range(3):
        for j in range(i, 5 - i):
            spinner.set(76 + j, 7 + i, "k")   # down, on the left
            spinner.set(87 + j, 9 - i, "k")   # up, on the right
    emit(out, 594, "The length spinners: 97 x 17 (arrows in the right quarter, down then up).",
         spinner, PALETTE)

    out.append("// The strip's texts.")
    out.append("STRINGTABLE")
    out.append("{")
    for ident, text in STRINGS:
        out.append('    %-7d "%s"' % (ident, text))
    out.append("}")
    out.append("")
    out.append("// The record options menu.")
    out.append("MENU 17008")
    out.append("{")
    out.append('    POPUP "Record"')
    out.append("    {")
    out.append('        MENUITEM "Constant &Velocity", 33019')
    out.append('        MENUITEM "&Overwrite", 33020')
    out.append('        MENUITEM "&Step Record", 33021')
    out.append("    }")
    out.append("}")
    out.append("")

    with open("resources/PatternControlStrip.mvrc", "w") as f:
        f.write("\n".join(out))


if __name__ == "__main__":
    main()
