#!/usr/bin/env bash
# The dialogs as a user sees them on a real display: Options > Audio is opened from the keyboard
# and its window dumped. In a few places of the picture (the dialog's layout in pixels is that
# of its template and font, as on the headless layer): below the closed "Device" box lies the
# dialog's background, not a blank list; the radio buttons inside "Playback Bit Depth", "Sample
# Rate" and "New Audio Files" (frames made after them) are drawn. The picture is left beside the
# build as morvane-dialog-audio-options.png. Every wait is a bounded poll on the display.
#
# Arguments: morvane, regsvr, the JACK ASIO driver module, the test project, the gain/pan module.
# Exit status 77 (skipped) when a tool it needs is missing.
set -u
program="$1"
regsvr="$2"
asiojack="$3"
project="$4"
panmix="$5"
. "$(dirname "$0")/morvane-on-display.sh"

start_program "$project"
answer_profile_warning
name="$(basename "$project")"
window=$(window_named "^$name - Morvane\$")
[ -n "$window" ] || fail_with_picture "the project did not open"
xdotool mousemove --window "$window" 600 500

before=$(program_windows)
keys alt+o
wait_for_windows $((before + 1)) || fail_with_picture "Alt+O did not open the Options menu"
keys a
dialog=$(window_named "^Audio Options\$")
[ -n "$dialog" ] || fail_with_picture "Options > Audio showed no dialog"
wait_for_focus "$dialog" || fail_with_picture "the audio options did not get the keyboard focus"
dump="$work/out/audio-options.xwd"
# Places in window pixels (the frame and caption included): the radio buttons "16" of the bit
# depth and of new audio files, and the inside of the rate's group (its six buttons: which of
# them are enabled, and which one is chosen, depend on the device the machine offers); the gap
# between the "Device" box and the output channel's box, left of the latter (a blank list would
# fill it).
places=("30 155 50 15 bit depth 16" "300 150 240 62 rate group" "30 307 50 15 new files 16")
# The dialog paints its controls one by one once it shows, later on a loaded machine: dump until
# every radio button's place holds more than two colours, for 30 s at most.
all_drawn() {
    local place
    for place in "${places[@]}"; do
        set -- $place
        [ "$(python3 "$tool" colours "$dump" "$1" "$2" "$3" "$4")" -ge 3 ] || return 1
    done
}
for _ in $(seq 1 150); do
    xwd -id "$dialog" -silent > "$dump"
    all_drawn && break
    sleep 0.2
done
python3 "$tool" png "$dump" "$PWD/morvane-dialog-audio-options.png"

for place in "${places[@]}"; do
    set -- $place
    n=$(python3 "$tool" colours "$dump" "$1" "$2" "$3" "$4")
    [ "$n" -ge 3 ] || fail_with_picture "the radio button \"${*:5}\" is not drawn ($n colours)"
done
n=$(python3 "$tool" colours "$dump" 135 58 20 4)
[ "$n" -le 2 ] || fail_with_picture "the Device box covers the row below it ($n colours in the gap)"
n=$(python3 "$tool" colours "$dump" 170 66 300 16)
[ "$n" -ge 2 ] || fail_with_picture "the output channel's box shows nothing"

# Escape closes the dialog; once it is gone and the main window holds the focus again, File >
# Exit ends the program.
keys Escape
for _ in $(seq 1 100); do
    [ -z "$(xdotool search --onlyvisible --name "^Audio Options\$" 2>/dev/null)" ] && break
    sleep 0.2
done
[ -z "$(xdotool search --onlyvisible --name "^Audio Options\$" 2>/dev/null)" ] || fail_with_picture "Escape did not close the audio options"
xdotool mousemove --window "$window" 600 500
wait_for_focus "$window" || fail_with_picture "the main window did not get the keyboard focus back"
keys ctrl+q
ended_within_a_minute || fail_with_picture "the program did not end after File > Exit"
