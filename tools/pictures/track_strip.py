#!/usr/bin/env python3
"""Writes resources/TrackStrip.mvrc: the track strip's pictures (drawn simply at the cell sizes the
strip lays out with), its menus and its strings. Run from the source root."""

PALETTE = [
    ('.', 0x000000), ('k', 0x343434), ('b', 0x283C8C), ('g', 0x8C909C), ('h', 0xB4B8C4),
    ('y', 0xF0D040), ('r', 0xD83030), ('d', 0x6A6E78), ('w', 0xF4F4F4), ('t', 0x202020),
    ('e', 0x40B040), ('o', 0xE08020),
]

# 5 x 5 glyphs ('#' drawn).
GLYPHS = {
    'I': ["#####", "  #  ", "  #  ", "  #  ", "#####"],
    'X': ["#   #", " # # ", "  #  ", " # # ", "#   #"],
    'S': [" ####", "#    ", " ### ", "    #", "#### "],
    'K': ["#####", "# # #", "# # #", "#####", "#####"],
    'P': ["#### ", "#   #", "#### ", "#    ", "#    "],
    'G': [" ### ", "#    ", "# ###", "#   #", " ### "],
    '+': ["  #  ", "  #  ", "#####", "  #  ", "  #  "],
    'A': [" ### ", "#   #", "#####", "#   #", "#   #"],
}

# Face colours of the looks: normal, hot, on, on-hot (unused), disabled.
LOOK_FACE = {'normal': 'g', 'hot': 'h', 'on': 'y', 'onhot': 'o', 'disabled': 'd'}
LOOK_INK = {'normal': 't', 'hot': 't', 'on': 't', 'onhot': 't', 'disabled': 'g'}


def button_cell(w, h, look, glyph, edge):
    face, ink = LOOK_FACE[look], LOOK_INK[look]
    rows = []
    for y in range(h):
        row = []
        for x in range(w):
            if x in (0, w - 1) or y in (0, h - 1):
                row.append(edge)
            else:
                row.append(face)
        rows.append(row)
    if glyph:
        pattern = GLYPHS[glyph]
        gx, gy = (w - 5) // 2, (h - 5) // 2
        for j, line in enumerate(pattern):
            for i, c in enumerate(line):
                if c == '#':
                    rows[gy + j][gx + i] = ink
    return rows


def lamp_cell(w, h, lit, edge):
    # The strip writes the track number over the lamp: the whole face lights, light grey while
    # unlit and green while lit, so that the number's dark text reads on both.
    return [[edge if x in (0, w - 1) or y in (0, h - 1) else ('e' if lit else 'h') for x in range(w)]
            for y in range(h)]


def strip(looks, w, h, make):
    out = []
    for state, edge in enumerate(('k', 'b')):
        cells = [make(look, edge) for look in looks]
        for y in range(h):
            out.append(''.join(''.join(cell[y]) for cell in cells))
    return out


def bitmap(ident, comment, lines):
    text = [f"// {comment}", f"BITMAP {ident}", "{"]
    text += [f'    COLOR "{c}" 0x{v:06X}' for c, v in PALETTE]
    text += [f'    "{line}"' for line in lines]
    text.append("}")
    return "\n".join(text) + "\n"


def chooser(w, h, face):
    rows = []
    for y in range(h):
        rows.append(''.join('k' if x in (0, w - 1) or y in (0, h - 1) else face for x in range(w)))
    # The up and down marks at the right.
    rows = [list(r) for r in rows]
    x = w - 4
    rows[3][x] = 't'
    rows[4][x - 1] = rows[4][x] = rows[4][x + 1] = 't'
    rows[h - 5][x - 1] = rows[h - 5][x] = rows[h - 5][x + 1] = 't'
    rows[h - 4][x] = 't'
    return [''.join(r) for r in rows]


FOUR = ['normal', 'hot', 'on', 'disabled']
parts = []
parts.append("""// The track strip: its buttons (input monitoring 17100, MIDI routing override 17102, solo 17104
// at 19 x 13, Show Instrument 17187 at 15 x 13, the MIDI activity lamp 226 at 18 x 12; two state
// rows each: not related, related to the active track), the output chooser (323 normal, 17113 on a
// strip not related to the active track, 577 while the selected output is bypassed), the strip's
// menus (136: the empty-area and strip menus; 17097: the audio input), the track header's buttons\n// (17015, 17091, 239, 17145, 17146) and the texts. Written by
// tools/pictures/track_strip.py.

""")
parts.append(bitmap(17100, "Input monitoring: 19 x 13 cells; normal, hot, on, disabled.",
                    strip(FOUR, 19, 13, lambda l, e: button_cell(19, 13, l, 'I', e))))
parts.append(bitmap(17102, "MIDI routing override: 19 x 13 cells; normal, hot, on, disabled.",
                    strip(FOUR, 19, 13, lambda l, e: button_cell(19, 13, l, 'X', e))))
parts.append(bitmap(17104, "Solo: 19 x 13 cells; normal, hot, on, disabled.",
                    strip(FOUR, 19, 13, lambda l, e: button_cell(19, 13, l, 'S', e))))
parts.append(bitmap(17187, "Show Instrument: 15 x 13 cells; normal, hot, disabled.",
                    strip(['normal', 'hot', 'disabled'], 15, 13, lambda l, e: button_cell(15, 13, l, 'K', e))))
parts.append(bitmap(226, "MIDI activity, the track number written over it: 18 x 12 cells; unlit (light grey), lit (green).",
                    strip(['normal', 'on'], 18, 12, lambda l, e: lamp_cell(18, 12, l == 'on', e))))
def header_button(w, h, looks, glyphs):
    rows = []
    cells = [button_cell(w, h, look, None, 'k') for look in looks]
    for cell in cells:
        x = (w - 6 * len(glyphs) + 1) // 2
        for g in glyphs:
            for j, line in enumerate(GLYPHS[g]):
                for i, c in enumerate(line):
                    if c == '#':
                        cell[(h - 5) // 2 + j][x + i] = 't'
            x += 6
    for y in range(h):
        rows.append(''.join(''.join(cell[y]) for cell in cells))
    return rows


parts.append(bitmap(17015, "Track inspector toggle: 27 x 21 cells; normal, on.", header_button(27, 21, ['normal', 'on'], ['P'])))
parts.append(bitmap(17091, "Groove matrix toggle: 27 x 21 cells; normal, on.", header_button(27, 21, ['normal', 'on'], ['G'])))
parts.append(bitmap(239, "The \"Add track\" label's ground: 69 x 20.",
                    [''.join('t' if y in (0, 19) else 'k' for x in range(69)) for y in range(20)]))
parts.append(bitmap(17145, "Add audio track: 28 x 21 cells; normal, hot.", header_button(28, 21, ['normal', 'hot'], ['+', 'A'])))
parts.append(bitmap(17146, "Add instrument track: 35 x 21 cells; normal, hot.", header_button(35, 21, ['normal', 'hot'], ['+', 'K'])))
parts.append(bitmap(323, "Output chooser: 16 x 13.", chooser(16, 13, 'h')))
parts.append(bitmap(17113, "Output chooser of a strip not related to the active track: 16 x 13.", chooser(16, 13, 'g')))
parts.append(bitmap(577, "Output chooser while the selected output is bypassed: 16 x 13.", chooser(16, 13, 'r')))

parts.append("""
// The track view's menus: 0 the empty area's, 1 the strip's.
MENU 136
{
    POPUP "Tracks"
    {
        MENUITEM "Insert &Audio Track", 32784
    }
    POPUP "Strip"
    {
        MENUITEM "Show Instrument", 33092
        MENUITEM "Clone Instrument", 32854
        MENUITEM "Create Layer", 33030
    }
}

// The audio input of a track without instrument.
MENU 17097
{
    POPUP "Input"
    {
        MENUITEM "&Left (Mono)", 33048
        MENUITEM "&Right (Mono)", 33049
        MENUITEM "&Stereo (L/R)", 33050
        MENUITEM SEPARATOR
        MENUITEM "&No Input", 33093
    }
}

STRINGTABLE
{
    200     "Show or hide Track Inspector"
    243     "Add new audio track"
    275     "Show or hide Vuvado Viroru"
    333     "Add track"
    336     "To add a track, click either of the two buttons to the right."
    16480   "Add new instrument track"
    137     "Use Only First Out"
    144     "Bypass All Outputs"
    145     "Enable All Outputs"
    278     "Free&ze Track\\tCtrl+F"
    284     "Unfree&ze Track\\tCtrl+F"
    307     "Stereo input"
    308     "Left input"
    309     "Right input"
    310     "Show Instrument"
    361     "Phase In&vert"
    365     "Show Instrument"
    366     "No Input"
    16254   "Input Monitoring: %s"
    16397   "Pan"
    16481   "MIDI Routing Override [X]"
    16482   "MIDI Activity"
    16492   "There was an error inserting a track. The operation has been canceled."
    16597   "Delete"
    16737   "Insert Instrument"
    16764   "Active Output"
    16870   "Insert from Device Chain"
    16872   "Replace from Device Chain"
    16873   "Bypass"
    16917   "Audio Input"
    17025   "Instrument Presets"
    17480   "Solo: %s"
    17481   "Instrument has multiple outputs. To switch: click and hold left mouse button, then move mouse up or down."
    17482   "Instrument preset (press Shift+P or P to change). Click for more options."
    17483   "Click to change track input to left, right, or stereo."
    17484   "Track Volume Meter"
}
""")

with open("resources/TrackStrip.mvrc", "w") as f:
    f.write("".join(parts))
