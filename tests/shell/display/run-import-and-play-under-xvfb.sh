#!/usr/bin/env bash
# An imported song followed on a real display, in one start of the program on a new project:
# File > Import... of a MIDI file (written here: 21 tempo changes, a half bar apart, and "Lead",
# eight bars of a note on each beat) makes one track; the bus row (Ctrl+B) shows the tempo lane's
# shading rise and fall with the file's tempos, left to right, its lanes level with their strips.
# A double click on "Lead"'s clip shows its pattern in the editor (its notes replace the empty
# state), the editor showing an octave of rows or more. The editor zoomed in (Ctrl+Right),
# the song played from its start (W, Space): the editor's play-position line (drawn in XOR) is
# found at positions moving right, and once it passes the view's last fifth the view pages (its
# notes lie elsewhere after the stop). The add-instrument popup opened from the track column goes
# on a click in the lanes and on Escape. File > Exit (No to saving) ends the program with status
# 0. Every wait is a bounded poll on what the display shows.
#
# Arguments: morvane, regsvr, the JACK ASIO driver module, the gain/pan module. Exit status 77
# (skipped) when a tool it needs is missing.
set -u
program="$1"
regsvr="$2"
asiojack="$3"
panmix="$4"

# The file to import, in a folder of its own beside the build (the program's run copies it as
# the "project" the harness expects, and opens no project).
made="$PWD/morvane-import-song-$$"
mkdir -p "$made"
project="$made/Tempi.mid"
python3 - "$project" <<'PY' || { rm -rf "$made"; echo "the MIDI file could not be written" >&2; exit 1; }
import struct, sys

def vlq(n):
    out = [n & 0x7F]
    n >>= 7
    while n:
        out.append(0x80 | (n & 0x7F))
        n >>= 7
    return bytes(reversed(out))

def track(events):
    data, last = b"", 0
    for t, b in sorted(events, key=lambda e: e[0]):
        data += vlq(t - last) + b
        last = t
    data += vlq(0) + b"\xff\x2f\x00"
    return b"MTrk" + struct.pack(">I", len(data)) + data

q = 480
bar = 4 * q
song = [(0, b"\xff\x58\x04\x04\x02\x18\x08")]
for i in range(21):
    song.append((i * bar // 2, b"\xff\x51\x03" + (60000000 // (60 + (i * 37) % 120)).to_bytes(3, "big")))
lead = [(0, b"\xff\x03\x04Lead")]
keys = [60, 62, 64, 65, 67, 69, 71, 72]
for b in range(8):
    for beat in range(4):
        t, k = b * bar + beat * q, keys[(b + beat) % 8]
        lead += [(t, bytes([0x90, k, 100])), (t + q // 2, bytes([0x80, k, 0]))]
with open(sys.argv[1], "wb") as f:
    f.write(b"MThd" + struct.pack(">IHHH", 6, 1, 2, q) + track(song) + track(lead))
PY
. "$(dirname "$0")/morvane-on-display.sh"
rm -rf "$made"

# The captures are read here with the dump reader's own functions.
analyse() {
    "$python" -S - "$tool" "$@"
}

start_program
answer_profile_warning
window=$(window_named "^Untitled - Morvane\$")
[ -n "$window" ] || fail_with_picture "the program did not start on a new project"
xdotool mousemove --window "$window" 900 300
wait_for_focus "$window" || fail_with_picture "the main window did not get the keyboard focus"

# File > Import...: the file's one track.
file_command i
type_path "Import" "$project"
# The imported pattern is the project's pattern 1: skin colour 61 (35,104,91), outlined at three
# quarters of it.
clip=$(found_on_display import.xwd box 1A4E44) || fail_with_picture "the imported clip is not on the display"
read -r cx cy cw ch <<< "$clip"
echo "the imported clip's outline fills $clip"
[ "$cw" -ge 200 ] && [ "$ch" -ge 15 ] || fail_with_picture "the imported clip is $cw x $ch pixels: not an eight-bar clip"

# The add-instrument button above the track column: the one just left of the groove matrix's
# toggle, whose yellow (F0D040) ends the box of the column's two yellow toggles on the right (the
# only yellow on the display while the editor is empty).
toggles=$(xwd_tool box "$work/out/import.xwd" F0D040) || fail_with_picture "the track column's toggles are not on the display"
read -r tx ty tw th <<< "$toggles"
add_x=$((tx + tw - 87))
add_y=$((ty + th / 2))

# The bus row: the tempo lane is its last lane, its strip the last one at the left. The lanes'
# tops on the right equal the strips' tops on the left, and the lane's shading, read column by
# column from the lane's bottom, steps through the file's tempos in their order.
keys ctrl+b
xdotool sleep 1
tempo_check() {
    capture "$work/out/tempo.xwd" && analyse "$work/out/tempo.xwd" "$cx" "$cw" $((cy + ch)) <<'PY'
import importlib.util, sys
spec = importlib.util.spec_from_file_location("xwd", sys.argv[1])
xwd = importlib.util.module_from_spec(spec)
spec.loader.exec_module(xwd)
width, height, pixel = xwd.read(sys.argv[2])
left, span, below = int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5])
x = left + span // 2

def lum(p):
    return ((p >> 16) & 255) + ((p >> 8) & 255) + (p & 255)

# The lanes' tops in the middle of the lanes: the row below a separator, a line one pixel high
# darker than the rows on both sides.
lanes = [y for y in range(below, height - 1)
         if lum(pixel(x, y - 1)) < 0.9 * min(lum(pixel(x, y - 2)), lum(pixel(x, y)))]
# The strips' tops at the left: their top edges (dark, lighter, darker; the active strip's in blue).
edges = [(0x535353, 0x7A7A7A, 0x666666), (0x283C8C, 0x6982F3, 0x4A5FC0)]
sx = left - 200
strips = [y for y in range(below, height - 2) if (pixel(sx, y), pixel(sx, y + 1), pixel(sx, y + 2)) in edges]
if len(strips) < 6:
    sys.exit("the bus strips are not found: %s" % strips)
tops = strips[-6:]
lane = tops[1] - tops[0]
if lane < 20 or any(b - a != lane for a, b in zip(tops, tops[1:])):
    sys.exit("the bus strips are not evenly spaced: %s" % tops)
# The first lane's top is the pane's own top edge, with no separator above it.
for t in tops[1:]:
    if not any(abs(l - t) <= 1 for l in lanes):
        sys.exit("the lanes (%s) are not level with the strips (%s)" % (lanes, tops))
top, bottom = tops[-1], tops[-1] + lane
# The pane's bottom edge and the splitter's bar below it close the lane, a row or two above the
# strip's bottom.
while bottom > top + 2 and pixel(x, bottom - 1) in (0x5E5E5E, 0xD4D0C8):
    bottom -= 1
# The shading: for each column, the rows from the lane's bottom up that are darker than the
# lane's top row there (the black fill at alpha 60 or 80 over the measure bands).
heights = []
for cx in range(left + 4, left + span):
    ref = lum(pixel(cx, top + 1))
    h = 0
    for y in range(bottom - 1, top + 1, -1):
        if lum(pixel(cx, y)) >= ref * 0.9:
            break
        h += 1
    heights.append(h)
# Plateaus of five columns or more; neighbours of one height are one step.
steps, run, last = [], 0, None
for h in heights + [None]:
    if h == last:
        run += 1
        continue
    if last is not None and run >= 5 and (not steps or steps[-1] != last):
        steps.append(last)
    run, last = 1, h
tempos = [60 + (i * 37) % 120 for i in range(21)]
expected = []
for t in tempos:
    h = lane * (t - 8) // (200 - 8)
    if not expected or expected[-1] != h:
        expected.append(h)
if len(steps) < 12 or any(abs(a - b) > 2 for a, b in zip(steps, expected)):
    sys.exit("the tempo lane's steps %s do not follow the tempos' heights %s" % (steps, expected))
print("lanes of %d pixels level with their strips; the tempo lane steps through %s" % (lane, steps))
PY
}
result=""
for _ in $(seq 1 30); do
    result=$(tempo_check 2>&1) && break
    xdotool sleep 0.5
done
tempo_check > "$work/out/tempo.txt" 2>&1 || fail_with_picture "the tempo lane: $(cat "$work/out/tempo.txt")"
cat "$work/out/tempo.txt"

# The double click on the clip shows its pattern: notes (000037) where the empty state was.
note_fills() {
    capture "$work/out/editor.xwd" && xwd_tool rects "$work/out/editor.xwd" 000037
}
[ -z "$(note_fills)" ] || fail_with_picture "the editor shows notes before a pattern is opened"
xdotool mousemove $((cx + cw / 3)) $((cy + ch / 2)) sleep 0.2 click --repeat 2 --delay 80 1 sleep 0.6
notes=""
for _ in $(seq 1 40); do
    notes=$(note_fills)
    [ "$(wc -l <<< "$notes")" -ge 8 ] && break
    notes=""
    xdotool sleep 0.5
done
[ -n "$notes" ] || fail_with_picture "a double click on the imported clip does not show its notes in the editor"
echo "a double click on the clip shows $(wc -l <<< "$notes") notes in the editor"
# The keyboard column beside the grid shows an octave or more: five black keys (0D163F) at least.
black_keys=$(xwd_tool rects "$work/out/editor.xwd" 0D163F | wc -l)
[ "$black_keys" -ge 5 ] || fail_with_picture "the editor shows $black_keys black keys: less than an octave of rows"
echo "the editor shows $black_keys black keys"

# The notes' places, for the paging: "x y" of each fill, left to right.
note_places() {
    xwd_tool rects "$1" 000037 | awk '{print $1, $2}' | sort -n | tr '\n' ' '
}
read -r nx ny nw nh <<< "$(head -n 1 <<< "$notes")"
top_note=$(awk 'NR == 1 || $2 < min { min = $2 } END { print min }' <<< "$notes")
# The editor becomes the keys' target by a click on an empty row above the notes; it is zoomed in
# about four times (28 steps of 1.05), and the song goes back to its start.
xdotool mousemove $((nx + nw + 4)) $((top_note - 3 * (nh + 1))) sleep 0.2 click 1 sleep 0.5
keys --repeat 28 ctrl+Right
keys w
settled "$nx" $((top_note - 40)) 800 80 || fail_with_picture "the editor does not settle after zooming in"
capture "$work/out/before.xwd"
before_notes=$(note_places "$work/out/before.xwd")
[ -n "$before_notes" ] || fail_with_picture "no notes are left in the zoomed editor"
# Columns of the editor's rows whose every pixel is the one before the playing XOR C0C0C0: the
# play-position line drawn with the shared pen in XOR (the line at the start, erased, is one).
xor_columns() {
    analyse "$work/out/before.xwd" "$1" "$nx" $((top_note - 30)) 1000 60 <<'PY'
import importlib.util, sys
spec = importlib.util.spec_from_file_location("xwd", sys.argv[1])
xwd = importlib.util.module_from_spec(spec)
spec.loader.exec_module(xwd)
_, _, before = xwd.read(sys.argv[2])
width, _, now = xwd.read(sys.argv[3])
x0, y0, w, h = map(int, sys.argv[4:8])
found = [x for x in range(x0, min(x0 + w, width)) if all(now(x, y) == before(x, y) ^ 0xC0C0C0 for y in range(y0, y0 + h))]
print(" ".join(map(str, found)))
PY
}
keys space
positions=()
paged=""
unlike=0
for i in $(seq 1 150); do
    capture "$work/out/playing.xwd"
    line=""
    for x in $(xor_columns "$work/out/playing.xwd"); do
        [ "$x" -gt $((nx + 3)) ] && line="$x"
    done
    if [ -n "$line" ] && [ "${#positions[@]}" -ge 3 ] && [ "$line" -lt "${positions[-1]}" ]; then
        # The line drawn again further left, on the next page (the rows above the notes are plain
        # background on both pages): the view moved between two captures.
        paged=yes
        break
    elif [ -n "$line" ]; then
        unlike=0
        [ "${#positions[@]}" -eq 0 ] || [ "${positions[-1]}" != "$line" ] && positions+=("$line")
    elif [ "${#positions[@]}" -ge 3 ] && [ -z "$(xor_columns "$work/out/playing.xwd")" ]; then
        # Neither the line nor the erased start line against the picture before, in two captures
        # running (one can fall between the old line's erasing and the new one's drawing): the
        # view moved.
        unlike=$((unlike + 1))
        if [ "$unlike" -ge 2 ]; then
            paged=yes
            break
        fi
    fi
    xdotool sleep 0.2
done
keys space
echo "the play-position line was seen at ${positions[*]}"
[ "${#positions[@]}" -ge 3 ] || fail_with_picture "the editor's play-position line does not move while the song plays"
for ((i = 1; i < ${#positions[@]}; i++)); do
    [ "${positions[i]}" -gt "${positions[i - 1]}" ] || fail_with_picture "the play-position line moved left (${positions[*]})"
done
[ -n "$paged" ] || fail_with_picture "the editor did not page as the play position passed its last fifth"
settled "$nx" $((top_note - 40)) 800 80 || fail_with_picture "the editor does not settle after the stop"
capture "$work/out/after.xwd"
[ "$(note_places "$work/out/after.xwd")" != "$before_notes" ] || fail_with_picture "after the paging the editor shows the notes it showed at the start"
echo "the editor paged once the play position passed its last fifth"

# The add-instrument popup, opened by its button above the track column (found above); it goes
# on a click in the lanes, and on Escape; the main window then has the keyboard again.
windows=$(program_windows)
open_popup() {
    xdotool mousemove "$add_x" "$add_y" sleep 0.2 click 1
    wait_for_windows $((windows + 1)) || fail_with_picture "the add-instrument button does not open its popup"
}
open_popup
xdotool mousemove $((cx + cw / 2)) $((cy + ch + 200)) sleep 0.2 click 1
wait_for_windows "$windows" || fail_with_picture "the add-instrument popup stays after a click in the lanes"
echo "the add-instrument popup goes on a click in the lanes"
open_popup
keys Escape
wait_for_windows "$windows" || fail_with_picture "the add-instrument popup stays after Escape"
wait_for_focus "$window" || fail_with_picture "the main window does not have the keyboard after the popup went"
echo "the add-instrument popup goes on Escape"

# File > Exit asks whether to save the imported song: No, from the keyboard, once the question has
# the keyboard; the program ends with status 0.
keys ctrl+q
box=$(window_named "^Morvane\$")
[ -n "$box" ] || fail_with_picture "File > Exit did not ask whether to save the imported song"
wait_for_focus "$box" || fail_with_picture "the question whether to save did not get the keyboard focus"
keys n
ends_well "File > Exit and No"
exit 0
