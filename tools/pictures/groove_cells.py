#!/usr/bin/env python3
"""Writes resources/GrooveCells.mvrc: the pictures, menus and texts of the groove matrix's cell grid.

The four cell frames (69 x 33, cut with borders 4, 4, 11, 4), the one-shot and in-time marks
(13 x 9), the bottom band's three buttons and the play-source strip (six 20 x 17 icons: off,
matrix, both, then the same three lit) are drawn simply at the sizes the grid lays out with.
Run it from the checkout's root after a change and commit the result."""

import importlib.util
import os

_spec = importlib.util.spec_from_file_location(
    "shell_dialogs", os.path.join(os.path.dirname(__file__), "shell_dialogs.py"))
_shared = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(_shared)
Canvas, emit = _shared.Canvas, _shared.emit

PALETTE = {
    "P": 0xE6FFD5,  # playing fill (the bands of the frames show their look's fill colour)
    "E": 0x9FA2B0,  # empty fill
    "I": 0xD0D0D0,  # idle fill
    "S": 0xF5C2C3,  # stopping fill
    "k": 0x383838,  # dark line
    "s": 0x6A7088,  # shadow
    "h": 0xE4E6EE,  # highlight
    "g": 0x3CAE00,  # playing
    "r": 0xC50500,  # stopping
    "d": 0x8C909C,  # empty
    "b": 0xA8ACBC,  # button face
    "l": 0xE0E2EA,  # face under a caption
    "t": 0x394871,  # button marks
    "y": 0xF0D040,  # lit icon
    "w": 0xF4F4F4,  # marks
}


def cell_frame(edge, fill):
    c = Canvas(69, 33, fill)
    c.frame(0, 0, 69, 33, "k")
    c.frame(1, 1, 68, 32, edge)
    c.fill(2, 2, 67, 3, "h")
    return c


def button(w, h, mark, face="b"):
    c = Canvas(w, h, face)
    c.frame(0, 0, w, h, "k")
    c.fill(1, 1, w - 1, 2, "h")
    c.fill(1, h - 2, w - 1, h - 1, "s")
    mark(c)
    return c


def main():
    out = ["// The groove matrix's cell grid: the cell frames (playing 17084, empty 17085, idle 17086,",
           "// stopping 17110), the in-time and one-shot marks (17127, 17128), the bottom band's buttons",
           "// (record arm 17129, reset 17130, trigger quantize 17131), the play-source strip 17135, the",
           "// grid's menus (17127, 17136, 17147) and its texts. Written by tools/pictures/groove_cells.py",
           "// (run it again after a change there).", ""]
    emit(out, 17084, "Playing cell frame.", cell_frame("g", "P"), PALETTE)
    emit(out, 17085, "Empty cell frame.", cell_frame("d", "E"), PALETTE)
    emit(out, 17086, "Idle cell frame.", cell_frame("s", "I"), PALETTE)
    emit(out, 17110, "Stopping cell frame.", cell_frame("r", "S"), PALETTE)

    in_time = Canvas(13, 9, "k")
    for x in range(2, 11):
        in_time.set(x, 4, "w")
    for y in range(2, 7):
        in_time.set(10, y, "w")
    emit(out, 17127, "In-time mark: a bar to the beat.", in_time, PALETTE)
    one_shot = Canvas(13, 9, "k")
    one_shot.fill(5, 1, 7, 8, "w")
    emit(out, 17128, "One-shot mark: a single stroke.", one_shot, PALETTE)

    emit(out, 17129, "Record-arm button.", button(70, 26, lambda c: c.fill(30, 8, 40, 18, "r")), PALETTE)
    emit(out, 17130, "Reset button.", button(36, 26, lambda c: c.fill(13, 8, 23, 18, "t")), PALETTE)
    emit(out, 17131, "Trigger-quantize button (its caption is drawn over it, on a light face).",
         button(144, 26, lambda c: None, "l"), PALETTE)

    strip = Canvas(120, 17, "b")
    for i in range(6):
        x = i * 20
        lit = i >= 3
        strip.frame(x, 0, x + 20, 17, "k")
        face = "y" if lit else "b"
        strip.fill(x + 1, 1, x + 19, 16, face)
        kind = i % 3
        if kind in (1, 2):
            strip.fill(x + 4, 4, x + 9, 13, "g")   # the matrix
        if kind in (0, 2):
            strip.fill(x + 11, 6, x + 17, 11, "t")  # the arrangement
    emit(out, 17135, "Play-source icons: arrangement, matrix, both; then lit.", strip, PALETTE)

    # The header's column buttons (four looks: normal, hot, on, disabled) for the three cell
    # widths, and its play-source button (normal, hot, on).
    def strip(ident, cell, looks, comment):
        c = Canvas(cell * looks, 21, "b")
        faces = ["b", "h", "g", "d"]
        for i in range(looks):
            x = i * cell
            c.fill(x, 0, x + cell, 21, faces[i])
            c.frame(x, 0, x + cell, 21, "k")
        emit(out, ident, comment, c, PALETTE)
    strip(17138, 44, 4, "Column button, small cells.")
    strip(17089, 70, 4, "Column button, normal cells.")
    strip(17139, 94, 4, "Column button, large cells.")
    strip(17134, 27, 3, "The header's play-source button.")

    out += [
        "// The grid's context menu.",
        "MENU 17127",
        "{",
        '    POPUP "Grid"',
        "    {",
        '        MENUITEM "Groove Pane Record Arm", 33057',
        "        MENUITEM SEPARATOR",
        '        MENUITEM "Trigger = Play/Stop", 33056',
        '        MENUITEM "Trigger = Play/Retrigger", 33074',
        "        MENUITEM SEPARATOR",
        '        POPUP "Cells width"',
        "        {",
        '            MENUITEM "Small", 33060',
        '            MENUITEM "Normal", 33059',
        '            MENUITEM "Large", 33061',
        "        }",
        "        MENUITEM SEPARATOR",
        '        MENUITEM "Reset all cells", 33058',
        '        MENUITEM "Create new pattern in cell", 33075',
        "    }",
        "}",
        "",
        "// A cell's menu.",
        "MENU 17136",
        "{",
        '    POPUP "Cell"',
        "    {",
        '        MENUITEM "MIDI Remote Control...", 33062',
        "        MENUITEM SEPARATOR",
        '        MENUITEM "Play in time with song", 33063',
        '        MENUITEM "Play from start (Now)", 33073',
        "        MENUITEM SEPARATOR",
        '        MENUITEM "One-shot", 33064',
        "    }",
        "}",
        "",
        "// The trigger-quantize button's menu.",
        "MENU 17147",
        "{",
        '    POPUP "Quantize"',
        "    {",
        '        MENUITEM "Change &immediately", 33066',
        "        MENUITEM SEPARATOR",
        '        MENUITEM "Change on &measure", 32894',
        '        MENUITEM "Change on &half note", 32895',
        '        MENUITEM "Change on &quarter", 32896',
        '        MENUITEM "Change on &eighth", 32897',
        '        MENUITEM "Change on &sixteenth", 32898',
        '        MENUITEM "Change on &thirty-second", 32899',
        '        MENUITEM "Change on si&xty-fourth", 32900',
        '        MENUITEM "Change on &one-twenty-eighth", 32918',
        "        MENUITEM SEPARATOR",
        '        MENUITEM "&Dotted", 32901',
        '        MENUITEM "Trip&let", 32902',
        "    }",
        "}",
        "",
        "STRINGTABLE",
        "{",
        '    279     "Drop Pattern In Vuvado Viroru"',
        '    280     "Drop %d Patterns In Vuvado Viroru"',
        '    322     "Copy and Drag %d Vuvado Viroru Cells"',
        '    323     "Copy and Drag a Vuvado Viroru Cell"',
        '    324     "Move %d Cells in Vuvado Viroru"',
        '    325     "Move Cell in Vuvado Viroru"',
        '    327     "Delete %d Cells From Vuvado Viroru"',
        '    328     "Delete Cell From Vuvado Viroru"',
        '    337     "To set how quickly playback jumps from one cell to another, click here."',
        '    338     "To choose whether to play back from the Vuvado Viroru, the Arrange pane, or both, click here."',
        '    339     "To arm Vuvado Viroru for recording, or disarm it, click here."',
        '    340     "To turn off all cells so they do not play back, click here."',
        '    597     "Warning: Low physical memory for loading Groove clip."',
        '    598     "You have just created a Groove clip that is causing very low physical memory. Continuing to import Groove clips will consume extra system memory and degrade system performance. Consider unloading unnecessary plugins, or convert Groove clips back to regular audio clips once you have finalized the project tempo."',
        '    599     "Do not warn me about Groove clip memory usage again"',
        '    16583   "Create New Pattern"',
        '    17020   "Change immediately"',
        "}",
        "",
    ]
    with open(os.path.join("resources", "GrooveCells.mvrc"), "w") as f:
        f.write("\n".join(out))


if __name__ == "__main__":
    main()
