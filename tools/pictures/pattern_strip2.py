#!/usr/bin/env python3
"""Writes resources/PatternStrip2.mvrc: the pattern editor's second strip: its pictures (drawn
simply at the sizes the strip lays out with), its menus and its strings. Run from the source
root."""

PALETTE = [
    ('.', 0xFF00FF), ('k', 0x2A2E3C), ('f', 0xC8CAD8), ('h', 0xDCDEEA), ('p', 0x9EA2B8),
    ('d', 0xA8AAB4), ('t', 0x1A1E30), ('g', 0x70747E), ('y', 0xF0D040), ('b', 0xA8AACA),
    ('m', 0x8C90A8), ('s', 0x5A5E78),
]

ARROW_LEFT = ["   #", "  ##", " ###", "####", " ###", "  ##", "   #"]
ARROW_RIGHT = ["#   ", "##  ", "### ", "####", "### ", "##  ", "#   "]
ARROW_DOWN = ["#######", " ##### ", "  ###  ", "   #   "]
LOCK = ["  ###  ", " #   # ", " #   # ", "#######", "#######", "#######", "#######"]
RESLICE = ["# # # #", "# # # #", "# # # #", "# # # #", "# # # #"]
SNAP = ["#     #", "#  #  #", "#  #  #", "#######"]

LOOKS = {'normal': ('f', 't'), 'hot': ('h', 't'), 'pressed': ('p', 't'), 'disabled': ('d', 'g'), 'on': ('y', 't')}


def cell(w, h, look, glyph=None, gx=None):
    face, ink = LOOKS[look]
    rows = [['k' if x in (0, w - 1) or y in (0, h - 1) else face for x in range(w)] for y in range(h)]
    if glyph:
        gw, gh = len(glyph[0]), len(glyph)
        ox = (w - gw) // 2 if gx is None else gx
        oy = (h - gh) // 2
        for j, line in enumerate(glyph):
            for i, c in enumerate(line):
                if c == '#':
                    rows[oy + j][ox + i] = ink
    return rows


def join(cells):
    h = len(cells[0])
    return [''.join(''.join(c[y]) for c in cells) for y in range(h)]


def bitmap(ident, comment, lines):
    text = [f"// {comment}", f"BITMAP {ident}", "{"]
    text += [f'    COLOR "{c}" 0x{v:06X}' for c, v in PALETTE]
    text += [f'    "{line}"' for line in lines]
    text.append("}")
    return "\n".join(text) + "\n"


def band(w, h, face, edge):
    return [''.join(edge if y in (0, h - 1) else face for x in range(w)) for y in range(h)]


parts = ["""// The pattern editor's second strip (transpose, channel, step-record size, snap grid and its
// lock, step settings, groove-clip settings): its pictures, written by
// tools/pictures/pattern_strip2.py; its menus and strings.

#include "resource.h"

"""]

parts.append(bitmap(17178, "The strip's left cap (20 x 25).", band(20, 25, 'm', 's')))
parts.append(bitmap(17179, "The strip's right cap (11 x 25).", band(11, 25, 'm', 's')))
parts.append(bitmap(17180, "The strip's tile (11 x 24).", band(11, 24, 'b', 'm')))
parts.append(bitmap(16985, "The size drop-downs (60 x 17), the arrow at the right.",
                    join([cell(60, 17, 'normal', ARROW_DOWN, 50)])))
parts.append(bitmap(16982, "The channel drop-down (136 x 17).", join([cell(136, 17, 'normal', ARROW_DOWN, 126)])))
parts.append(bitmap(405, "The swing drop-down (103 x 17).", join([cell(103, 17, 'normal', ARROW_DOWN, 93)])))
parts.append(bitmap(391, "The swing drop-down while swing is on (103 x 17).", join([cell(103, 17, 'on', ARROW_DOWN, 93)])))
parts.append(bitmap(16986, "The left arrows (13 x 17): normal, pressed, hot, disabled (the buttons' column order).",
                    join([cell(13, 17, look, ARROW_LEFT) for look in ('normal', 'pressed', 'hot', 'disabled')])))
parts.append(bitmap(16987, "The right arrows (16 x 17): normal, pressed, hot, disabled (the buttons' column order).",
                    join([cell(16, 17, look, ARROW_RIGHT) for look in ('normal', 'pressed', 'hot', 'disabled')])))
parts.append(bitmap(17012, "The lock (24 x 17): off, on.", join([cell(24, 17, 'normal', LOCK), cell(24, 17, 'on', LOCK)])))
parts.append(bitmap(384, "Snap to grid (23 x 17).", join([cell(23, 17, 'normal', SNAP)])))
parts.append(bitmap(383, "Snap to grid, on (23 x 17).", join([cell(23, 17, 'on', SNAP)])))
parts.append(bitmap(17117, "Re-slice (23 x 17): normal, pressed, hot, disabled (the buttons' column order).",
                    join([cell(23, 17, look, RESLICE) for look in ('normal', 'pressed', 'hot', 'disabled')])))
parts.append(bitmap(399, "The transpose spinner (116 x 17).", join([cell(116, 17, 'normal')])))
parts.append(bitmap(16994, "The flam, gate and transient faders (91 x 17).", join([cell(91, 17, 'normal')])))
# The beats spinner and the slice-division drop-down (97 x 17) use the first strip's length
# spinner picture, 594.

parts.append("""
// The step-record size and step duration menu: its first submenu.
MENU 457
{
    POPUP "Step"
    {
        MENUITEM "Measure\\t1", 32842
        MENUITEM "Half Note\\t2", 32843
        MENUITEM "Quarter Note\\t4", 32844
        MENUITEM "Eighth Note\\t8", 32845
        MENUITEM "Sixteenth Note\\t6", 32846
        MENUITEM "Thirty-second Note\\t3", 32847
        MENUITEM "Sixty-fourth Note\\t9", 32919
        MENUITEM "One-twenty-eighth Note\\t0", 32920
        MENUITEM SEPARATOR
        MENUITEM "&Dotted\\tD", 32848
        MENUITEM "Trip&let\\tCtrl+Shift+T", 32849
    }
}

// The swing menu of MIDI and groove-clip patterns.
MENU 553
{
    POPUP "Swing"
    {
        MENUITEM "Swing &Off", 32927
        MENUITEM "Swing &8ths", 32928
        MENUITEM "Swing &16ths", 32929
        MENUITEM "Swing &32nds", 32930
    }
}

// The swing menu of step patterns.
MENU 582
{
    POPUP "Swing"
    {
        MENUITEM "Swing &Off", 32927
        MENUITEM "Swing &On", 32929
    }
}

// The slice-division menu (command values 1 to 7).
MENU 17116
{
    POPUP "Division"
    {
        MENUITEM "Tra&nsient Only", 1
        MENUITEM "&Whole", 2
        MENUITEM "&Half", 3
        MENUITEM "&Quarter", 4
        MENUITEM "&Eighth", 5
        MENUITEM "&Sixteenth", 6
        MENUITEM "&Thirty-second", 7
    }
}

STRINGTABLE
{
    207     "Flam:"
    208     "Gate:"
    210     "Notes:"
    212     "Transpose: "
    235     "Step size increment"
    236     "Step size decrement"
    237     "Snap size increment"
    238     "Snap size decrement"
    239     "Note size increment"
    240     "Note size decrement"
    359     "This ptn only:"
    16440   "Flam Amount: %s"
    16442   "Ch(any)"
    16632   "1/4"
    16638   "D"
    16639   "T"
    16658   "Keep notes and snap grid the same size"
    16664   "Step Size: %s"
    16666   "Transpose Amount: %s"
    16667   "MIDI Output Channel: %s"
    16697   "1/2"
    16698   "1/8"
    16701   "1/16"
    16703   "1/32"
    16749   "1/1"
    16790   "Pattern Swing: %s"
    16861   "Swing Off"
    16862   "Swing 8ths"
    16863   "Swing 16ths"
    16864   "Swing 32nds"
    16874   "Swing On"
    16875   "Gate Amount: %s"
    16876   "Step Duration: %s"
    16922   "Trans:"
    16984   "Slice division increment"
    16985   "Slice division decrement"
    16986   "Transient detection sensitivity: %s%%"
    16987   "Slice Division: %s"
    16988   "Transient"
    16993   "Re-Slice Using Automatic Transient Detection"
    16994   "Beats:"
    16995   "Beats per loop: %d"
    16783   "Midi Controller Events"
    16260   "Slice"
}
""")

with open("resources/PatternStrip2.mvrc", "w") as f:
    f.write("".join(parts))
