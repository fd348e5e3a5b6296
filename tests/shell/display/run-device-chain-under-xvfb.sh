#!/usr/bin/env bash
# An effect panel dragged above the other on a real display: the headless test program writes
# a project whose first aux bus, the active container, holds two effects ("First", "Second");
# the program opens it with the container inspector showing that bus's device chain. The chain
# is found in a capture by its title (the rule after "Device Chain"); the second panel is
# pressed on its title bar and dragged above the middle of the first, and released. Ctrl+S
# saves the project, Ctrl+Z undoes the move and Ctrl+S saves again; File > Exit ends the
# program. A headless check reads both saved projects: "Second", "First" after the drag, and
# "First", "Second" after the one undo. Every wait is a bounded poll on what the display shows.
#
# Arguments: morvane, the shell test program (writer and check), regsvr, the JACK ASIO driver
# module, the gain/pan module, the test gain module (registered in the program's registry as an
# installation of a plug-in registers it). Exit status 77 (skipped) when a tool it needs is
# missing.
set -u
program="$1"
writer="$2"
regsvr="$3"
asiojack="$4"
panmix="$5"
testgain="$6"

. "$(dirname "$0")/write-project.sh"
made="$PWD/morvane-chain-project-$$"
MORVANE_CHAIN_PROJECT="$made/Chain.mvp" write_project ShellChainDisplayProject.Write "$made/Chain.mvp"
. "$(dirname "$0")/morvane-on-display.sh"
rm -rf "$made"
"$regsvr" /s "$testgain" || fail "the test gain module did not register"

open_project focus

# The chain's title: its text starts 15 pixels right of the chain's left edge, its rule lies 9
# pixels below the chain's top. The bus's panels start 27 pixels down, 39 high when collapsed,
# 12 apart; a panel's title bar is free of controls 40 pixels in from its left edge (18).
read -r text_x rule_y < <(found_on_display chain.xwd chain) || fail_with_picture "the device chain's title is not on the display"
left=$((text_x - 15))
top=$((rule_y - 9))
grip_x=$((left + 18 + 40))
second_y=$((top + 27 + 39 + 12 + 8))
first_middle=$((top + 27 + 39 / 2))
xdotool mousemove "$grip_x" "$second_y"
xdotool mousedown 1
for y in $(seq "$second_y" -6 $((first_middle - 12))); do
    xdotool mousemove "$grip_x" "$y"
done
xdotool mousemove "$grip_x" $((first_middle - 12))
xdotool mouseup 1
xdotool sleep 0.5
capture "$work/out/dropped.xwd"

moved="$work/out/moved.mvp"
undone="$work/out/undone.mvp"
save_as_copy "$moved"
keys ctrl+z
save_as_copy "$undone"
exit_program
MORVANE_CHAIN_MOVED="$moved" MORVANE_CHAIN_UNDONE="$undone" \
    "$writer" --gtest_filter=ShellChainDisplayProject.Check > "$work/out/check.out" 2>&1 || { out="$work/out/check.out"; fail "the saved chains are not as the drag and the undo left them"; }
echo "the second effect panel dragged above the first moved its effect in one undoable step"
exit 0
