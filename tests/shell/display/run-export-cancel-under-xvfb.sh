#!/usr/bin/env bash
# A long export cancelled on a real display: the headless test program writes a project whose
# song lasts an hour; the program opens it, File > Export... is chosen from the keyboard and a
# name typed into its dialog; once the progress window shows, a click on its Cancel button
# (centred at its bottom, as its template places it) stops the export: the window goes, no file
# is left, and the program keeps running with its main window. File > Exit then ends it with status 0. Every wait
# is a bounded poll on what the display shows.
#
# Arguments: morvane, the shell test program (it writes the project), regsvr, the JACK ASIO
# driver module, the gain/pan module. Exit status 77 (skipped) when a tool it needs is missing.
set -u
program="$1"
writer="$2"
regsvr="$3"
asiojack="$4"
panmix="$5"

# The project is written before the display's private configuration is in force: the writer
# runs on a test environment of its own.
. "$(dirname "$0")/write-project.sh"
long="$PWD/morvane-long-song-$$"
MORVANE_LONG_SONG_PROJECT="$long/LongSong.mvp" write_project ShellLongSongProject.Write "$long/LongSong.mvp"
. "$(dirname "$0")/morvane-on-display.sh"
# (The display script works on its own copy.)
rm -rf "$long"

open_project focus

file_command e
type_path "Export" "$work/out/Long"
progress=$(window_named "^Exporting")
[ -n "$progress" ] || fail_with_picture "the export showed no progress window"
# Cancel is centred; its middle lies 13 of the template's 62 units above the bottom.
eval "$(xdotool getwindowgeometry --shell "$progress")"
xdotool mousemove --window "$progress" $((WIDTH / 2)) $((HEIGHT - HEIGHT * 13 / 62)) click 1
for _ in $(seq 1 150); do
    [ -z "$(xdotool search --onlyvisible --name "^Exporting" 2>/dev/null)" ] && break
    kill -0 "$app" 2>/dev/null || break
    sleep 0.2
done
[ -z "$(xdotool search --onlyvisible --name "^Exporting" 2>/dev/null)" ] || fail_with_picture "Cancel did not stop the export"
kill -0 "$app" 2>/dev/null || fail "the program ended with the export"
[ -n "$(window_named "^$name - Morvane\$")" ] || fail_with_picture "the main window is gone after the export"
# A finished export leaves its file; a cancelled one none.
[ ! -e "$work/out/Long.wav" ] || fail_with_picture "the export ran to its end: Cancel did not stop it"

xdotool mousemove --window "$window" 600 500
wait_for_focus "$window" || fail_with_picture "the main window did not get the keyboard focus back"
keys ctrl+q
ended_within_a_minute || fail_with_picture "the program did not end after File > Exit"
wait "$app"
status=$?
app=""
[ "$status" -eq 0 ] || fail "the program ended with status $status"
