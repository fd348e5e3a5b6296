#!/usr/bin/env bash
# The pattern editor on a real display: the headless test program writes the data project
# (TwoMidiTracks.mvp) with "Bass"'s pattern one bar long holding four notes and shown in the
# editor. The program opens it; the four notes are found in a capture by their fill once the
# editor has settled, which gives a beat's width and a row's height at whatever zoom it shows.
# With the real mouse: the first note dragged two rows up and one beat right moves, one Ctrl+Z
# puts it back whole and Ctrl+Shift+Z moves it again (one undo entry); the second note's drag
# ended with Esc; with the notes tool (Ctrl+Alt+N) a drag in empty space over four sixteenth
# cells; two wheel notches over the grid scroll the notes two rows. Ctrl+S saves and File > Exit
# ends the program with status 0. A headless check reads the saved project: the moved note, the
# note left in place, one painted note per cell. Every wait is a bounded poll on what the
# display shows or on the file.
#
# Arguments: morvane, the pattern editor's test program (writer and check), regsvr, the JACK
# ASIO driver module, the gain/pan module, the data project. Exit status 77 (skipped) when a
# tool it needs is missing.
set -u
program="$1"
writer="$2"
regsvr="$3"
asiojack="$4"
panmix="$5"
source_project="$6"

. "$(dirname "$0")/write-project.sh"
made="$PWD/morvane-pattern-project-$$"
MORVANE_PATTERN_SOURCE="$source_project" MORVANE_PATTERN_PROJECT="$made/Notes.mvp" \
    write_project PatternEditorDisplayProject.Write "$made/Notes.mvp"
. "$(dirname "$0")/morvane-on-display.sh"
rm -rf "$made"

open_project focus 600 300

# The notes' fills (unselected and selected) as solid rectangles of the display.
note_fills() {
    capture "$work/out/editor.xwd"
    xwd_tool rects "$work/out/editor.xwd" 000037 FF3766
}
# Whether a note's fill of w x h lies at x y (a pixel either way for the rounding of ticks).
fill_at() {
    note_fills | awk -v x="$1" -v y="$2" -v w="$3" -v h="$4" '
        $2 == y && $3 >= w - 1 && $3 <= w + 1 && $4 == h && $1 >= x - 1 && $1 <= x + 1 { found = 1 }
        END { exit !found }'
}
# Polls (20 s) until the fill is there (or, with "gone", is not).
wait_fill() {
    local want="$1" end=$((SECONDS + 20))
    shift
    while [ "$SECONDS" -lt "$end" ]; do
        if fill_at "$@"; then [ "$want" = shown ] && return 0; else [ "$want" = gone ] && return 0; fi
        xdotool sleep 0.2
    done
    return 1
}

# The four notes, by the places the writer gave them (ticks 0, 960, 1920 and 2880 on keys 64,
# 60, 62 and 57, each an eighth long): four fills of one size whose lefts are a beat apart and
# whose tops are as many rows apart as their keys. Prints "x y w h beat row" of the first note's
# fill and the lefts of the third and fourth notes' fills, once two captures half a second
# apart agree.
find_notes() {
    note_fills | "$python" -S -c '
import sys
from collections import Counter
rects = [tuple(map(int, line.split())) for line in sys.stdin if line.strip()]
sizes = Counter((w, h) for _, _, w, h in rects)
notes = sorted(r for r in rects if sizes[(r[2], r[3])] == 4)
if len(notes) != 4:
    sys.exit(1)
beat = notes[1][0] - notes[0][0]
row = (notes[1][1] - notes[0][1]) // 4
keys = [64, 60, 62, 57]
ok = beat >= 16 and row >= 4 and all(abs(n[0] - notes[0][0] - i * beat) <= 2 for i, n in enumerate(notes)) and \
    all(n[1] - notes[0][1] == (64 - k) * row for n, k in zip(notes, keys))
if not ok:
    sys.exit(1)
print(*notes[0], beat, row, notes[2][0], notes[3][0])
'
}
found=""
seen=""
for _ in $(seq 1 60); do
    if found=$(find_notes); then
        [ "$seen" = "$found" ] && break
        seen="$found"
    fi
    found=""
    xdotool sleep 0.5
done
[ -n "$found" ] || fail_with_picture "the four notes are not on the display, or do not stay where they are"
read -r nx ny nw nh beat row third_x fourth_x <<< "$found"
echo "the first note filled at $nx $ny ($nw x $nh): a beat of $beat pixels, rows of $row"
# A note's fill starts two pixels right of its tick's x and a pixel below its row's top.
x_of() { echo $(( nx - 2 + $1 * beat / 960 )); }
y_of() { echo $(( ny - 1 + (64 - $1) * row + row / 2 )); }   # the middle of a key's row

# The first note, taken by its middle (its ends are the crop tool's), two rows up and a beat
# right; one undo puts it back whole, redo moves it again.
mid=$(( nx + nw / 2 ))
drag "$mid" "$(y_of 64)" $(( mid + beat )) "$(y_of 66)"
moved_x=$(( nx + beat ))
moved_y=$(( ny - 2 * row ))
wait_fill shown "$moved_x" "$moved_y" "$nw" "$nh" || fail_with_picture "the dragged note is not two rows up and a beat right"
keys ctrl+z
wait_fill shown "$nx" "$ny" "$nw" "$nh" && wait_fill gone "$moved_x" "$moved_y" "$nw" "$nh" ||
    fail_with_picture "one undo did not put the moved note back whole"
keys ctrl+shift+z
wait_fill shown "$moved_x" "$moved_y" "$nw" "$nh" || fail_with_picture "redo did not move the note again"
echo "the first note moved two rows up and a beat right as one undo entry"

# The third note (tick 1920, key 62) dragged, and Esc before the release.
mid=$(( third_x + nw / 2 ))
drag "$mid" "$(y_of 62)" $(( mid + beat / 2 )) "$(y_of 64)" esc
wait_fill shown "$third_x" $(( ny + 2 * row )) "$nw" "$nh" || fail_with_picture "Esc mid-drag did not leave the note where it was"

# The notes tool: a drag on key 70 from the second beat's first sixteenth to its fourth.
keys ctrl+alt+n
xdotool sleep 0.3
sixteenth=$(( beat / 4 ))
drag $(( $(x_of 960) + sixteenth / 2 )) "$(y_of 70)" $(( $(x_of 1680) + sixteenth / 2 )) "$(y_of 70)"

# Two wheel notches up over an empty spot of the grid: the rows move two down.
xdotool mousemove "$(x_of 2400)" "$(y_of 68)"
xdotool sleep 0.2
xdotool click 4
xdotool sleep 0.1
xdotool click 4
wait_fill shown "$fourth_x" $(( ny + 7 * row + 2 * row )) "$nw" "$nh" ||
    fail_with_picture "two wheel notches did not scroll the notes two rows"
echo "two wheel notches scrolled two rows"

saved="$work/out/saved.mvp"
save_as_copy "$saved"
exit_program
MORVANE_PATTERN_SAVED="$saved" "$writer" --gtest_filter=PatternEditorDisplayProject.Check > "$work/out/check.out" 2>&1 ||
    { out="$work/out/check.out"; fail "the saved pattern is not what the gestures made"; }
echo "the moved note, the note left by Esc and the painted notes were saved as the display showed them"
exit 0
