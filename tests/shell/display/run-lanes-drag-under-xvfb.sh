#!/usr/bin/env bash
# The track lanes on a real display: the headless test program writes the data project
# (TwoMidiTracks.mvp) with "Bass"'s clip four bars long and "Keys"'s one bar, each pattern in a
# colour nothing else shows, snapping to the measure. The program opens it; both clips are found
# in a capture by their colours once the lanes have settled, which gives the bar's width
# ("Keys"'s clip) and the lane's height (from "Bass"'s clip down to "Keys"'s) at whatever zoom
# the lanes show. The real mouse drags "Bass"'s clip one lane down and one bar right, then, with
# Ctrl held, drags a copy of it back; Ctrl+S saves and File > Exit ends the program. A headless check finds the copy on
# "Bass" at the song's start and the moved clip on "Keys" one bar in. Every wait is a bounded
# poll on what the display shows or on the file.
#
# Arguments: morvane, the lanes' test program (writer and check), regsvr, the JACK ASIO driver
# module, the gain/pan module, the data project. Exit status 77 (skipped) when a tool it needs is missing.
set -u
program="$1"
writer="$2"
regsvr="$3"
asiojack="$4"
panmix="$5"
source_project="$6"

. "$(dirname "$0")/write-project.sh"
made="$PWD/morvane-lanes-project-$$"
MORVANE_LANES_SOURCE="$source_project" MORVANE_LANES_PROJECT="$made/Lanes.mvp" \
    write_project TrackLanesDisplayProject.Write "$made/Lanes.mvp"
. "$(dirname "$0")/morvane-on-display.sh"
rm -rf "$made"

open_project focus

# The two clips' fills, as the lanes draw them (the colours the writer gave the patterns), once
# they stay where they are: the lanes settle their zoom and scroll after the first paint.
boxes=$(settled_boxes D21E9B 1EB45A) || fail_with_picture "the two clips are not on the display, or do not stay where they are"
{ read -r bass; read -r keys_clip; } <<< "$boxes"
read -r bx by bw bh <<< "$bass"
read -r kx ky kw kh <<< "$keys_clip"
# A fill leaves out the strip's outline and its end bars, three pixels at each end; "Keys"'s
# clip is one bar long.
bar=$(( kw + 6 ))
lane=$(( ky - by ))
echo "\"Bass\"'s clip filled at $bass, \"Keys\"'s at $keys_clip: a bar of $bar pixels, lanes $lane apart"
[ "$bar" -ge 8 ] || fail_with_picture "a bar is $bar pixels wide: too narrow to drag by"
[ "$lane" -ge 20 ] && [ "$kx" -eq "$bx" ] && [ $((bx + bar * 3 / 2)) -lt 1900 ] || fail_with_picture "the lanes are not where the clips say ($bass; $keys_clip)"

# Pressed a quarter of a bar into "Bass"'s clip (clear of its trim zones), dragged one lane
# down and one bar right.
px=$((bx + bar / 4))
py=$((by + bh / 2))
drag "$px" "$py" $((px + bar)) $((py + lane))
# The moved clip, with Ctrl held, dragged back up and left: a copy.
xdotool keydown ctrl
drag $((px + bar)) $((py + lane)) "$px" "$py"
xdotool keyup ctrl

saved="$work/out/saved.mvp"
save_as_copy "$saved"
exit_program
MORVANE_LANES_SAVED="$saved" "$writer" --gtest_filter=TrackLanesDisplayProject.Check > "$work/out/check.out" 2>&1 ||
    { out="$work/out/check.out"; fail "the clips are not where the two drags put them"; }
echo "\"Bass\"'s clip dragged a lane down and a bar right, and a copy Ctrl-dragged back, were saved where they were put"
exit 0
