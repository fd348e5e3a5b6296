#!/usr/bin/env python3
"""Writes resources/ContainerInspector.mvrc: the pictures of the container inspector's panes.

The header's skin pieces, the panes' background tile, the expander, the aux-enable button, the
routing pane's drop-downs and spinners and the logo are drawn simply at the sizes the panes lay
out with. Run it from the checkout's root after a change and commit the result."""

import importlib.util
import os

_spec = importlib.util.spec_from_file_location(
    "shell_dialogs", os.path.join(os.path.dirname(__file__), "shell_dialogs.py"))
_shared = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(_shared)
Canvas, emit = _shared.Canvas, _shared.emit

PALETTE = {
    "b": 0xB8BCCC,  # pane face
    "h": 0xDCE0EA,  # highlight
    "s": 0x6A7088,  # shadow
    "k": 0x343434,  # dark line
    "f": 0xDADCE0,  # field face (the control colour 168)
    "a": 0x3C4665,  # arrows and marks (colour 205)
    "g": 0x40D040,  # lit
    "d": 0x8C909C,  # unlit
    "l": 0xF4F4F4,  # logo letters
    "p": 0x2E4A62,  # logo panel
}

# The texts of the routing and output panes ("All Ports", "Omni", "On" and "Off" are shared and
# defined elsewhere).
STRINGS = [
    (121, "- None -"),
    (341, "Send to: -None-"),
    (367, "Show Input Controls"),
    (16250, "MIDI Input"),
    (16252, "Aux Sends"),
    (16269, "Hide Input Controls"),
    (16419, "No Ports"),
    (16422, "MIDI Channel %d"),
    (16441, "Chan %d"),
    (16484, "Aux %d Enable: %s"),
    (16590, "Select Bank/Patch"),
    (16795, "MIDI Input Port and Channel Filter [Shift+O].\\nCurrent setting: %s"),
    (16796, "Select Channel for Multi-timbral Instrument [Shift+C]"),
    (16814, "Note Filter: %s - %s"),
    (16815, "Velocity Filter: %d - %d"),
    (16816, "Transpose Amount: %d"),
    (17021, "Transpose: %d"),
    (17022, "Send to: Chan %d"),
    (17043, "Show Output Controls"),
    (17044, "Hide Output Controls"),
    (17046, "%s Send"),
    (17047, "%s Enable: %s"),
]


def bevel(c, x0, y0, x1, y1):
    c.fill(x0, y0, x1, y1, "b")
    for x in range(x0, x1):
        c.set(x, y0, "h")
        c.set(x, y1 - 1, "s")


def triangle_right(c, x, y):
    for i in range(4):
        for j in range(i, 7 - i):
            c.set(x + i, y + j, "a")


def triangle_down(c, x, y):
    for i in range(4):
        for j in range(i, 7 - i):
            c.set(x + j, y + i, "a")


def field(w, h, arrows):
    """A flat field with a frame; arrows: 'dd' a drop-down arrow, 'ud' up and down arrows."""
    c = Canvas(w, h, "f")
    c.frame(0, 0, w, h, "s")
    if arrows == "dd":
        triangle_down(c, w - 11, 5)
    elif arrows == "ud":
        for i in range(3):
            for j in range(i, 5 - i):
                c.set(w - 17 + j, 9 - i, "a")
                c.set(w - 8 + j, 5 + i, "a")
    return c


def main():
    out = ["// The container inspector's pictures, written by tools/pictures/container_inspector.py",
           "// (run it again after a change there).", ""]

    top = Canvas(11, 23, "b")
    bevel(top, 0, 0, 11, 23)
    emit(out, 17017, "Header top edge, tiled left to right: 11 x 23.", top, PALETTE)
    left = Canvas(27, 20, "b")
    left.fill(0, 0, 1, 20, "k")
    left.fill(1, 0, 2, 20, "h")
    emit(out, 17023, "Left edge of the panes, tiled down: 27 x 20.", left, PALETTE)
    right = Canvas(21, 20, "b")
    right.fill(20, 0, 21, 20, "k")
    right.fill(19, 0, 20, 20, "s")
    emit(out, 17016, "Right edge of the panes, tiled down: 21 x 20.", right, PALETTE)
    tl = Canvas(27, 23, "b")
    bevel(tl, 0, 0, 27, 23)
    tl.fill(0, 0, 1, 23, "k")
    emit(out, 17019, "Header top-left corner: 27 x 23.", tl, PALETTE)
    tr = Canvas(21, 23, "b")
    bevel(tr, 0, 0, 21, 23)
    tr.fill(20, 0, 21, 23, "k")
    emit(out, 17018, "Header top-right corner: 21 x 23.", tr, PALETTE)

    tile = Canvas(100, 100, "b")
    emit(out, 17093, "The panes' background tile: 100 x 100.", tile, PALETTE)

    expander = Canvas(30, 13, "b")
    triangle_right(expander, 5, 3)
    triangle_down(expander, 19, 5)
    emit(out, 17024, "The section expander: collapsed and expanded cells of 15 x 13.", expander, PALETTE)

    enable = Canvas(84, 15, "b")
    for cell, lit in enumerate("ddgg"):
        enable.frame(cell * 21, 0, cell * 21 + 21, 15, "s")
        enable.fill(cell * 21 + 6, 5, cell * 21 + 15, 10, lit)
    emit(out, 17171, "The aux-send enable button: four cells of 21 x 15 (off, off hot, on, on hot).",
         enable, PALETTE)

    emit(out, 16922, "The MIDI input drop-down: 142 x 15.", field(142, 15, "dd"), PALETTE)
    emit(out, 16984, "The multi-timbral channel drop-down: 142 x 15.", field(142, 15, "dd"), PALETTE)
    emit(out, 17152, "The low note spinner: 81 x 15.", field(81, 15, "ud"), PALETTE)
    emit(out, 17151, "The high note spinner: 61 x 15.", field(61, 15, "ud"), PALETTE)
    emit(out, 17155, "The low velocity spinner: 81 x 15.", field(81, 15, "ud"), PALETTE)
    emit(out, 17154, "The high velocity spinner: 61 x 15.", field(61, 15, "ud"), PALETTE)
    emit(out, 547, "The transpose field: 142 x 15.", field(142, 15, ""), PALETTE)

    logo = Canvas(173, 44, "p")
    logo.frame(0, 0, 173, 44, "k")
    logo.text("MORVANE", 3, "l")
    emit(out, 17150, "The inspector's logo: 173 x 44.", logo, PALETTE)

    out.append("// The panes' texts.")
    out.append("STRINGTABLE")
    out.append("{")
    for ident, text in STRINGS:
        out.append('    %-7d "%s"' % (ident, text))
    out.append("}")
    out.append("")

    with open("resources/ContainerInspector.mvrc", "w") as f:
        f.write("\n".join(out))


if __name__ == "__main__":
    main()
