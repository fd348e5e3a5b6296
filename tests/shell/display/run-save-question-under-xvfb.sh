#!/usr/bin/env bash
# The question before a changed project is dropped, on a real display: the program opens (a
# copy of) the test project, Insert adds an audio track (the project is changed), Ctrl+N (File >
# New > Project) shows the message box "Save changes to ...?" as a window of its own over the
# main window, and a click on its No button drops the changes: the program goes on with an
# Untitled project and the file on disk is unchanged. File > Exit then ends it with status 0.
# Started again, the same question is asked; while it waits the main window takes no click (a
# click on its menu bar opens no menu), and SIGTERM ends the program within a minute without
# writing the project (the question is answered No, nothing is saved).
# Every wait is a bounded poll on what the display shows.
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

open_project
copy_sum=$(sha1sum < "$project")

keys Insert
# The box's caption is the program's name alone; the main window's title ends with it.
keys ctrl+n
box=$(window_named "^Morvane\$")
[ -n "$box" ] || fail_with_picture "no question was shown before the changed project was dropped"
# No: the middle one of the three buttons (75 x 23, 12 pixels above the box's bottom edge and
# its 3-pixel frame), under the box's middle. On a loaded machine the box can show before it is
# placed or takes the pointer: the click is made again, where the box is then, until the
# program goes on (for 30 s at most).
for _ in $(seq 1 30); do
    geometry=$(xdotool getwindowgeometry --shell "$box" 2>/dev/null) || break
    eval "$geometry"
    xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT - 3 - 12 - 11)) click 1
    gone=""
    for _ in $(seq 1 5); do
        [ -z "$(xdotool search --onlyvisible --name "^Morvane\$" 2>/dev/null)" ] && { gone=1; break; }
        sleep 0.2
    done
    [ -n "$gone" ] && break
done
window=$(window_named "^Untitled - Morvane\$")
[ -n "$window" ] || fail_with_picture "No did not go on to the new project"
[ -z "$(xdotool search --onlyvisible --name "^Morvane\$" 2>/dev/null)" ] || fail_with_picture "the question stayed on the display"
[ "$(sha1sum < "$project")" = "$copy_sum" ] || fail "the project on disk changed although No was clicked"

xdotool mousemove --window "$window" 600 500
exit_program

# Again: the question waits, the main window is held, SIGTERM ends the program.
start_program "$project"
window=$(window_named "^$name - Morvane\$")
[ -n "$window" ] || fail_with_picture "the project did not open the second time"
xdotool mousemove --window "$window" 600 500
keys Insert
keys ctrl+n
box=$(window_named "^Morvane\$")
[ -n "$box" ] || fail_with_picture "no question was shown the second time"
before=$(program_windows)
# "File" on the main window's menu bar (the title's middle, just below the frame's top row).
eval "$(xdotool getwindowgeometry --shell "$window")"
xdotool mousemove $((X + 21)) $((Y + 28)) click 1
xdotool mousemove --window "$window" 600 500
[ -n "$(window_named "^Morvane\$")" ] || fail_with_picture "the question went when the main window was clicked"
# A menu opened by the click would show within a second: the count is looked at that long.
for _ in $(seq 1 5); do
    [ "$(program_windows)" -eq "$before" ] || fail_with_picture "the main window opened a menu while the question waited"
    xdotool sleep 0.2
done
kill -TERM "$app"
ended_within_a_minute || fail_with_picture "the program did not end within a minute of SIGTERM while the question waited"
status=0
wait "$app" || status=$?
app=""
[ "$status" -eq 0 ] || fail "the program ended with status $status after SIGTERM"
[ "$(sha1sum < "$project")" = "$copy_sum" ] || fail "SIGTERM wrote over the project on disk"
[ "$(sha1sum < "$original")" = "$project_sum" ] || fail "the test project changed"
echo "the question was shown and held the main window; No and SIGTERM kept the file as it was"
exit 0
