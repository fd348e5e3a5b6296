#!/usr/bin/env python3
"""Writes resources/ArpeggiatorPanel.mvrc: the arpeggiator panel's pictures, menus and texts.

The drop-downs (preset and shape 17046, rate 17051, octave range 17050, MIDI channel 17098),
the settings button 17156, the on/off button 17160, the step buttons 17047 and 17048, the latch
and swing button 17049 and the chord-mix knob 17099 are simple flat pictures at the sizes the
controls take (the other faders' knob 17003 is the device chain's,
tools/pictures/device_chain.py); the octave-range menu 16993 and the shape menu 17052; the
panel's names, tooltips, value texts and the preset files' dialog texts and messages ("No Preset"
16498 and "Empty" 147 are the plug-in hosting's, resources/PlugIns.mvrc). Run it
from the checkout's root after a change and commit the result."""

from device_chain import ARROW, MINUS, PLUS, POWER, Canvas, cell, emit, strip


def drop_down(w, h=17):
    """A drop-down's face with its arrow at the right."""
    c = Canvas(w, h, "k")
    cell(c, 0, 0, w, h, "g")
    for j, row in enumerate(ARROW):
        for i, ch in enumerate(row):
            if ch == "1":
                c.set(w - 9 + i, h // 2 - 1 + j, "w")
    return c


def knob(w, h):
    """A fader's track: light, so that the dark name reads over it and over the bar."""
    c = Canvas(w, h, "p")
    c.frame(0, 0, w, h, "k")
    return c


GEAR = ["01010", "11111", "01010", "11111", "01010"]
LATCH = ["0111000", "1000100", "1000100", "1111100", "1111100"]

SHAPES = ["Rhythm", "Forward", "Reverse", "Forward Circle 1", "Reverse Circle 1", "Forward Circle 2",
          "Reverse Circle 2", "Inward", "Outward", "Inward Circle", "Outward Circle", "As Played",
          "As Played Circle", "Random"]

STRINGS = [
    (196, "Rate"),
    (246, "Octave"),
    (183, "Forward"),
    (184, "Reverse"),
    (185, "Forward Circle 1"),
    (186, "Forward Circle 2"),
    (187, "Reverse Circle 1"),
    (188, "Reverse Circle 2"),
    (189, "Inward"),
    (190, "Outward"),
    (191, "Inward Circle"),
    (192, "Outward Circle"),
    (193, "As Played"),
    (194, "Random"),
    (195, "Rhythms only"),
    (204, "As Played Circle"),
    (16885, "Ch: %d"),
    (16892, "Enable/Disable Arpeggiator"),
    (197, "Decrease Rate"),
    (198, "Increase Rate"),
    (201, "Decrease Octaves"),
    (202, "Increase Octaves"),
    (16888, "Latch"),
    (16889, "Swing"),
    (16894, "Velocity"),
    (16896, "Gate"),
    (16895, "Pitch Offset"),
    (16897, "Flam Amt"),
    (16891, "Chord Mix"),
    (17024, "Presets..."),
    (199, "%s notes"),
    (247, "%d octave"),
    (203, "%d octaves"),
    (16599, "Measure"),
    (17029, "All"),
    (17027, "Multiple"),
    (16893, "Arpeggiator %s"),
    (16886, "Latch %s"),
    (16887, "Swing %s"),
    (244, "Rate: %s"),
    (245, "Octave Range: %s"),
    (17011, "Shape: %s"),
    (16913, "Preset: %s"),
    (17030, "Process All Midi Channels"),
    (17028, "Process MIDI Channel(s):\\n%s"),
    (350, "All Channels"),
    (16910, "Open Preset..."),
    (16911, "Save Preset..."),
    (16912, "Load Preset:"),
    (16907, "Arpeggiator Files (*.arp)|*.arp|Pattern Files (*.ptn)|*.ptn|"),
    (16908, "Arpeggiator Files (*.arp)|*.arp|"),
    (107, "The name provided is too long. It has been truncated to fit:\\n '%s'"),
]


def main():
    out = [
        "// The arpeggiator panel's pictures, menus and texts, written by",
        "// tools/pictures/arpeggiator_panel.py: its drop-downs, buttons and chord-mix knob, the",
        "// octave-range and shape menus, its names, tooltips and value texts, and the texts of the",
        "// arpeggiator preset files.",
        "",
    ]
    emit(out, 17046, "The preset and shape drop-downs: 125 x 17.", drop_down(125))
    emit(out, 17051, "The rate drop-down: 97 x 17.", drop_down(97))
    emit(out, 17050, "The octave-range drop-down: 97 x 17.", drop_down(97))
    emit(out, 17098, "The MIDI-channel drop-down: 62 x 17.", drop_down(62))
    emit(out, 17156, "Show / hide settings: 15 x 17, normal, hot, on and on-hot.", strip(15, 17, 4, 1, GEAR, ["g", "h", "y", "y"]))
    emit(out, 17160, "On / off: 15 x 17, normal and on, unselected and selected rows.", strip(15, 17, 2, 2, POWER, ["g", "y"]))
    emit(out, 17047, "Decrease: 13 x 17, normal, pressed, hot and disabled.", strip(13, 17, 4, 1, MINUS, ["g", "h", "h", "d"]))
    emit(out, 17048, "Increase: 16 x 17, normal, pressed, hot and disabled.", strip(16, 17, 4, 1, PLUS, ["g", "h", "h", "d"]))
    emit(out, 17049, "Latch and swing: 54 x 15, normal, pressed, hot, on, on-pressed, on-hot and disabled.",
         strip(54, 15, 7, 1, LATCH, ["g", "h", "h", "y", "y", "y", "d"], 4))
    emit(out, 17099, "The chord-mix knob: 90 x 17.", knob(90, 17))
    out.append("// The octave-range menu: its first submenu opens under the octave drop-down.")
    out.append("MENU 16993")
    out.append("{")
    out.append('    POPUP "Octaves"')
    out.append("    {")
    for n in range(1, 9):
        out.append('        MENUITEM "%d octave%s", %d' % (n, "" if n == 1 else "s", n))
    out.append("    }")
    out.append("}")
    out.append("")
    out.append("// The shape menu: its first submenu opens under the shape drop-down.")
    out.append("MENU 17052")
    out.append("{")
    out.append('    POPUP "Shape"')
    out.append("    {")
    for i, name in enumerate(SHAPES):
        out.append('        MENUITEM "%s", %d' % (name, i + 1))
    out.append("    }")
    out.append("}")
    out.append("")
    out.append("STRINGTABLE")
    out.append("{")
    for ident, text in STRINGS:
        out.append('    %-7d "%s"' % (ident, text))
    out.append("}")
    with open("resources/ArpeggiatorPanel.mvrc", "w") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
