#!/usr/bin/env bash
# Missing audio on a real display: a project whose audio folder was moved to drive D: (beside a
# link that loops back, and a copy of the files in the user's cache folder) is opened from the
# command line. In "Find Missing Audio" the test clicks Search..., waits until the search has
# listed its match, selects it, clicks OK, and presses Open (Return) in the file dialog, which
# the found folder has been shown in. The project opens (its title names it) without another
# question, its files are back in its audio folder, and File > Exit ends the program with 0.
# Every wait is a bounded poll on what the display shows.
#
# Arguments: morvane, the shell test program (it writes the project), regsvr, the JACK ASIO
# driver module, the test project (unused here but by the shared start), the gain/pan module.
# Exit status 77 (skipped) when a tool it needs is missing.
set -u
program="$1"
writer="$2"
regsvr="$3"
asiojack="$4"
project="$5"
panmix="$6"
# The project's waves are at 44100 Hz, the project's rate: the server runs at it. At 48000 the
# program took the server's rate when the device opened and, when that came after the project
# was attached (now and then under load), warned that the project's rate is not supported: a
# message box the keys below would meet.
display_rate=44100
. "$(dirname "$0")/morvane-on-display.sh"

# The project, written by the program's own code, then its audio folder moved to drive D:.
song="$work/song"
mkdir -p "$song" "$work/drives/d/cache"
MORVANE_MISSING_AUDIO_PROJECT="$song" "$writer" --gtest_filter=MissingAudio.DISABLED_WriteAProjectWithThreeWaves \
    --gtest_also_run_disabled_tests > "$work/out/writer.out" 2>&1 || { cat "$work/out/writer.out" >&2; fail "the project was not written"; }
[ "$(ls "$song/Song Audio" | wc -l)" -eq 3 ] || fail "the project's audio folder does not hold three waves"
mkdir -p "$work/drives/d/elsewhere"
mv "$song/Song Audio" "$work/drives/d/elsewhere/Song Audio"
ln -s "$work/drives/d" "$work/drives/d/elsewhere/loop"
cp "$work/drives/d/elsewhere/Song Audio/"* "$work/drives/d/cache/"
export MORVANE_DRIVES="$work/drives" XDG_CACHE_HOME="$work/drives/d/cache"
printf '[LocateMissingAudio]\nDriveScanStart=3\n' >> "$work/program/MORVANE.INI"

start_program "$song/Song.mvp"
answer_profile_warning
dialog=$(window_named "^Find Missing Audio\$")
[ -n "$dialog" ] || fail_with_picture "opening the project did not ask for its missing audio"
wait_for_focus "$dialog" || fail_with_picture "Find Missing Audio did not get the keyboard focus"
# "Copy file to Project Audio Folder", then "Search..." (window pixels: the frame and caption
# included, the layout of the templates in their font). The radio button is clicked until its
# circle shows the change (a click while the dialog still settles may be taken by it).
# The choice has moved when both circles changed: the "Move" button's, a row above, too (a
# change of the "Copy" button's alone may be its focus only, the choice still "Move").
radios() {
    xwd -id "$dialog" -silent > "$work/out/radio.xwd"
    xwd_tool region "$work/out/radio.xwd" 26 446 12 12
    xwd_tool region "$work/out/radio.xwd" 26 425 12 12
}
unchosen=$(radios)
copy_chosen() {
    local now
    now=$(radios)
    [ "$(head -n1 <<<"$now")" != "$(head -n1 <<<"$unchosen")" ] && [ "$(tail -n1 <<<"$now")" != "$(tail -n1 <<<"$unchosen")" ]
}
for _ in $(seq 1 50); do
    xdotool mousemove --window "$dialog" 32 452 click 1
    sleep 0.2
    copy_chosen && break
done
copy_chosen || fail_with_picture "\"Copy file to Project Audio Folder\" could not be chosen"
xdotool mousemove --window "$dialog" 550 461 click 1
search=$(window_named "^Search for Missing Audio\$")
[ -n "$search" ] || fail_with_picture "Search... showed no search"
# The search is over when OK takes clicks: the match, selected, is then taken.
for _ in $(seq 1 150); do
    xdotool mousemove --window "$search" 372 307 click 1
    [ -z "$(xdotool search --onlyvisible --name "^Search for Missing Audio\$" 2>/dev/null)" ] && break
    sleep 0.2
done
[ -z "$(xdotool search --onlyvisible --name "^Search for Missing Audio\$" 2>/dev/null)" ] || fail_with_picture "the search did not end with its match"
wait_for_focus "$dialog" || fail_with_picture "Find Missing Audio did not get the keyboard focus back"
keys Return
window=$(window_named "^Song.mvp - Morvane\$")
[ -n "$window" ] || fail_with_picture "the project did not open after its audio was found"
[ -z "$(xdotool search --onlyvisible --name "^Find Missing Audio\$" 2>/dev/null)" ] || fail_with_picture "the other files were asked about too"
n=$(ls "$song"/*[Aa]udio 2>/dev/null | wc -l)
[ "$n" -eq 3 ] || fail_with_picture "the project's audio folder holds $n files, not the three copied back"
[ "$(ls "$work/drives/d/elsewhere/Song Audio" | wc -l)" -eq 3 ] || fail_with_picture "the files were moved, not copied"
xdotool mousemove --window "$window" 600 500
file_command x
ended_within_a_minute || fail_with_picture "the program did not end after File > Exit"
status=0
wait "$app" || status=$?
app=""
[ "$status" -eq 0 ] || fail "File > Exit ended with status $status"
echo "asked once, found, copied back and opened"
exit 0
