#!/usr/bin/env bash
# A bus strip on a real display: the headless test program writes a project whose first aux
# bus is the active container; the program opens it and the bus row is opened with its button
# at the bottom of the track header column. The active strip is found in a capture by its
# frame. The pointer rests on its volume fader until its tooltip shows (a window of its own,
# captured with text in it); then the balance is dragged to the left with Ctrl held, Ctrl+S
# saves and File > Exit ends the program. A headless check compares the saved project with the
# one opened: the bus's width moved, its balance did not. Every wait is a bounded poll on what
# the display shows.
#
# Arguments: morvane, the shell test program (writer and check), regsvr, the JACK ASIO driver
# module, the gain/pan module, the test gain module. Exit status 77 (skipped) when a tool it
# needs is missing.
set -u
program="$1"
writer="$2"
regsvr="$3"
asiojack="$4"
panmix="$5"
testgain="$6"

made="$PWD/morvane-strip-project-$$"
mkdir -p "$made"
MORVANE_CHAIN_PROJECT="$made/Strip.mvp" "$writer" --gtest_filter=ShellChainDisplayProject.Write > "$made/write.out" 2>&1
if [ ! -s "$made/Strip.mvp" ]; then
    cat "$made/write.out" >&2
    rm -rf "$made"
    echo "the project could not be written" >&2
    exit 1
fi
project="$made/Strip.mvp"
. "$(dirname "$0")/morvane-on-display.sh"
rm -rf "$made"
"$regsvr" /s "$testgain" || fail "the test gain module did not register"
opened="$work/out/opened.mvp"
cp "$project" "$opened"

start_program "$project"
answer_profile_warning
name="$(basename "$project")"
window=$(window_named "^$name - Morvane\$")
[ -n "$window" ] || fail_with_picture "the project did not open"
xdotool mousemove --window "$window" 600 500
wait_for_focus "$window" || fail_with_picture "the main window did not get the keyboard focus"

# The bus row's button, below the track header column of the maximised window, opens the row.
xdotool mousemove 313 869 click 1
found=""
for _ in $(seq 1 50); do
    capture "$work/out/strips.xwd"
    if read -r strip_x strip_y < <(python3 "$tool" strip "$work/out/strips.xwd"); then
        found=1
        break
    fi
    xdotool sleep 0.2
done
[ -n "$found" ] || fail_with_picture "the active aux strip is not on the display"
# The fader and the balance sit side by side on the strip's second line, 24 pixels down.
volume_x=$((strip_x + 93))
balance_x=$((strip_x + 188))
controls_y=$((strip_y + 24))

# Resting on the fader, its tooltip shows as a window of its own, as wide as its short text
# ("Vol: 0.0dB"), with that text in it.
ids_before=" $(xdotool search --onlyvisible --pid "$app" 2>/dev/null | tr '\n' ' ')"
before=$(program_windows)
xdotool mousemove "$volume_x" "$controls_y"
xdotool sleep 0.1
xdotool mousemove $((volume_x + 1)) "$controls_y"
wait_for_windows $((before + 1)) || fail_with_picture "no tooltip showed over the aux strip's fader"
tip=""
for id in $(xdotool search --onlyvisible --pid "$app" 2>/dev/null); do
    case "$ids_before" in *" $id "*) continue ;; esac
    eval "$(xdotool getwindowgeometry --shell "$id" 2>/dev/null)" && tip="$X $Y $WIDTH $HEIGHT"
done
[ -n "$tip" ] || fail_with_picture "the tooltip's window could not be found"
read -r tx ty tw th <<< "$tip"
[ "$tw" -lt 200 ] && [ "$th" -lt 60 ] || fail_with_picture "the tooltip is $tw x $th pixels, not as large as its text"
capture "$work/out/tip.xwd"
colours=$(python3 "$tool" colours "$work/out/tip.xwd" "$tx" "$ty" "$tw" "$th")
[ "$colours" -ge 3 ] || fail_with_picture "the tooltip shows no text ($colours colours)"

# Ctrl held at the press: the balance's drag edits the width.
xdotool mousemove "$balance_x" "$controls_y"
xdotool keydown ctrl
xdotool mousedown 1
for dx in 5 10 15 20 25 30 35 40; do
    xdotool mousemove $((balance_x - dx)) "$controls_y"
done
xdotool mouseup 1
xdotool keyup ctrl
xdotool sleep 0.5

saved="$work/out/saved.mvp"
save_as_copy "$saved"
exit_program
MORVANE_STRIP_ORIGINAL="$opened" MORVANE_STRIP_SAVED="$saved" \
    "$writer" --gtest_filter=ShellChainDisplayProject.CheckWidth > "$work/out/check.out" 2>&1 || { out="$work/out/check.out"; fail "the Ctrl-drag did not move the width alone"; }
echo "the aux strip's tooltip showed; the balance dragged with Ctrl moved the width alone"
exit 0
