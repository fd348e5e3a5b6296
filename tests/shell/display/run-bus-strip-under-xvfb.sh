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

. "$(dirname "$0")/write-project.sh"
made="$PWD/morvane-strip-project-$$"
MORVANE_CHAIN_PROJECT="$made/Strip.mvp" write_project ShellChainDisplayProject.Write "$made/Strip.mvp"
. "$(dirname "$0")/morvane-on-display.sh"
rm -rf "$made"
"$regsvr" /s "$testgain" || fail "the test gain module did not register"
opened="$work/out/opened.mvp"
cp "$project" "$opened"

open_project focus

# The bus row's button, in the light strip (D4D0C8) below the track header column of the
# maximised window, opens the row; the strip is found left of the button, wherever the editor's
# height leaves it, once the maximised layout has been drawn.
read -r row_y row_h < <(found_on_display column.xwd run 250 100 D4D0C8 15) || fail_with_picture "the strip below the track column is not on the display"
xdotool mousemove 313 $((row_y + row_h / 2)) click 1
read -r strip_x strip_y < <(found_on_display strips.xwd strip 100) || fail_with_picture "the active aux strip is not on the display"
# The fader and the balance sit side by side on the strip's second line, 24 pixels down.
volume_x=$((strip_x + 93))
balance_x=$((strip_x + 188))
controls_y=$((strip_y + 24))

# Resting on the fader, its tooltip shows as a window of its own, as wide as its short text
# ("Vol: 0.0dB"), with that text in it.
check_tooltip "$volume_x" "$controls_y" 200 60 "the aux strip's fader"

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
