#!/usr/bin/env bash
# The groove matrix's cell grid on a real display: the headless test program writes the data
# project (TwoMidiTracks.mvp) with the matrix's column shown, "Bass" holding a cell in groove 0
# and "Keys" one in groove 2, each cell's title bar in a colour nothing else shows. The program
# opens it; both title bars are found in a capture by their colours once the grid has settled,
# which gives a groove's width (groove 0 to groove 2) and a row's height ("Bass" to "Keys"). The
# real mouse drags "Bass"'s cell by its title bar to "Keys"'s row, groove 1, then, with Ctrl held,
# drags a copy of it back to "Bass"'s row, groove 0; Ctrl+S saves and File > Exit ends the
# program. A headless check finds the copy in "Bass"'s groove 0 and the moved cell (the same
# instance) in "Keys"'s groove 1 beside "Keys"'s own. Every wait is a bounded poll on what the
# display shows or on the file.
#
# Arguments: morvane, the grid's test program (writer and check), regsvr, the JACK ASIO driver
# module, the gain/pan module, the data project. Exit status 77 (skipped) when a tool it needs is
# missing.
set -u
program="$1"
writer="$2"
regsvr="$3"
asiojack="$4"
panmix="$5"
source_project="$6"

. "$(dirname "$0")/write-project.sh"
made="$PWD/morvane-groove-project-$$"
MORVANE_GROOVE_SOURCE="$source_project" MORVANE_GROOVE_PROJECT="$made/Grooves.mvp" \
    write_project GrooveGridDisplayProject.Write "$made/Grooves.mvp" "$made/Grooves.mvp.id"
moved_id=$(cat "$made/Grooves.mvp.id")
. "$(dirname "$0")/morvane-on-display.sh"
rm -rf "$made"

open_project focus

# The two title bars, as the grid paints them (the colours the writer gave the patterns), once
# they stay where they are.
boxes=$(settled_boxes C814B4 14A0C8) || fail_with_picture "the two cells are not on the display, or do not stay where they are"
{ read -r bass; read -r keys_cell; } <<< "$boxes"
read -r bx by bw bh <<< "$bass"
read -r kx ky kw kh <<< "$keys_cell"
groove=$(( (kx - bx) / 2 ))
row=$(( ky - by ))
echo "\"Bass\"'s title bar at $bass, \"Keys\"'s at $keys_cell: grooves $groove pixels apart, rows $row"
[ "$bw" -lt 200 ] && [ "$bh" -lt 30 ] && [ "$kw" -eq "$bw" ] || fail_with_picture "the colours show elsewhere than on the two title bars ($bass; $keys_cell)"
[ "$groove" -ge 20 ] && [ "$row" -ge 20 ] || fail_with_picture "the cells are not where two grooves and a row apart would put them ($bass; $keys_cell)"

# Pressed in the middle of "Bass"'s title bar, dragged a row down and a groove right.
px=$((bx + bw / 2))
py=$((by + bh / 2))
drag "$px" "$py" $((px + groove)) $((py + row))
# The moved cell, with Ctrl held, dragged back up and left: a copy.
xdotool keydown ctrl
drag $((px + groove)) $((py + row)) "$px" "$py"
xdotool keyup ctrl

saved="$work/out/saved.mvp"
save_as_copy "$saved"
exit_program
MORVANE_GROOVE_SAVED="$saved" MORVANE_GROOVE_MOVED_ID="$moved_id" "$writer" --gtest_filter=GrooveGridDisplayProject.Check > "$work/out/check.out" 2>&1 ||
    { out="$work/out/check.out"; fail "the cells are not where the two drags put them"; }
echo "\"Bass\"'s cell dragged to \"Keys\"'s row a groove right, and a copy Ctrl-dragged back, were saved where they were put"
exit 0
