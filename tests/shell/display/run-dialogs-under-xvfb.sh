#!/usr/bin/env bash
# The shell's dialogs as a user sees them on a real display: File > Open..., Save As...,
# Import... and Export..., Options > Audio... and MIDI Devices... are opened from the keyboard
# one after the other, each dialog's window dumped, kept beside the build as
# morvane-dialog-<name>.png and looked at in a few places (the dialog's layout in pixels is that
# of its template and font, as on the headless layer):
# - the file dialogs: "Look in" shows its folder; below the closed "Look in" and "Files of type"
#   boxes lies the dialog's background, not a blank list; Import's check box and Export's
#   sample rate, beneath the type box, are drawn;
# - Options > Audio: below the closed "Device" box lies the dialog's background and the output
#   channel's box shows its choice; the radio buttons inside "Playback Bit Depth", "Sample
#   Rate" and "New Audio Files" (frames made after them) are drawn;
# - MIDI Devices: below the closed output box lies the background; "Send Start, Never
#   Continue" ends inside the frame of "MIDI Sync Output" instead of running into it.
# Whether every label fits its control is checked headless, dialog by dialog. Every wait is a
# bounded poll on the display.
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

# A place in window pixels (the frame and caption included): "x y width height", a test on the
# number of distinct colours there ("ge N": at least N, something is drawn; "le N": at most N, a
# stretch of background whose left part lies outside any box, so a box reaching into it adds a
# colour), and what it shows. Prints the first of the places given ($2 on) that does not hold in
# the dump $1, after the number of colours found there, and returns 1; returns 0 when all hold.
# One reading of the dump counts the colours of every place.
first_failing() {
    local dump="$1" place fields rectangles=() counts i=0
    shift
    for place in "$@"; do
        read -r -a fields <<< "$place"
        rectangles+=("${fields[@]:0:4}")
    done
    mapfile -t counts < <(xwd_tool colours "$dump" "${rectangles[@]}")
    for place in "$@"; do
        read -r -a fields <<< "$place"
        if ! [ "${counts[$i]:-0}" -"${fields[4]}" "${fields[5]}" ] 2>/dev/null; then
            echo "${counts[$i]:-no} $place"
            return 1
        fi
        i=$((i + 1))
    done
    return 0
}

# Chooses the menu command ($1 the menu's key, $2 the item's mnemonic), waits for the dialog
# titled $3 to show and hold the keyboard focus, dumps it until every place of the array named
# $5 holds (a dialog paints its controls one by one once it shows, later on a loaded machine:
# 30 s at most), keeps the picture as morvane-dialog-$4.png, reports the first place that does
# not hold, closes the dialog with Escape and gives the focus back to the main window.
look_at() {
    local menu="$1" item="$2" title="$3" picture="$4" places_name="$5[@]" before dialog dump failing
    local places=("${!places_name}")
    before=$(program_windows)
    keys "$menu"
    wait_for_windows $((before + 1)) || fail_with_picture "$menu did not open its menu"
    keys "$item"
    dialog=$(window_named "^$title\$")
    [ -n "$dialog" ] || fail_with_picture "no dialog \"$title\" showed"
    wait_for_focus "$dialog" || fail_with_picture "the dialog \"$title\" did not get the keyboard focus"
    dump="$work/out/$picture.xwd"
    for _ in $(seq 1 150); do
        xwd -id "$dialog" -silent > "$dump"
        failing=$(first_failing "$dump" "${places[@]}") && break
        sleep 0.2
    done
    xwd_tool png "$dump" "$PWD/morvane-dialog-$picture.png"
    if [ -n "$failing" ]; then
        # shellcheck disable=SC2086
        set -- $failing
        fail_with_picture "$title: ${*:8} ($1 colours at $2,$3 ${4}x$5)"
    fi
    keys Escape
    for _ in $(seq 1 100); do
        [ -z "$(xdotool search --onlyvisible --name "^$title\$" 2>/dev/null)" ] && break
        sleep 0.2
    done
    [ -z "$(xdotool search --onlyvisible --name "^$title\$" 2>/dev/null)" ] || fail_with_picture "Escape did not close \"$title\""
    xdotool mousemove --window "$window" 600 500
    wait_for_focus "$window" || fail_with_picture "the main window did not get the keyboard focus back after \"$title\""
}

# The file dialogs share their layout: "Look in" at the top right of the folder buttons, the
# file list below it, "Files of type" at the bottom; the part of Import and Export lies below.
file_places=("206 34 300 14 ge 3 \"Look in\" shows its folder"
    "110 55 430 6 le 1 below the closed \"Look in\" box lies the dialog's background"
    "206 338 260 14 ge 3 \"Files of type\" shows its choice"
    "110 360 380 5 le 1 below the closed \"Files of type\" box lies the dialog's background")
open_places=("${file_places[@]}")
import_places=("${file_places[@]}" "165 411 180 16 ge 3 the check box \"Convert Audio to Groove Clip\" is drawn")
export_places=("${file_places[@]}" "130 411 100 20 ge 3 the sample rate's box below the type box shows its choice")
# Options > Audio: the radio buttons "16" of the bit depth and of new audio files, and the inside
# of the rate's group (which of its six buttons are enabled, and which one is chosen, depend on
# the device the machine offers); the gap between the "Device" box and the output channel's box,
# left of the latter; the output channel's box.
audio_places=("30 155 50 15 ge 3 the radio button \"16\" of the bit depth is drawn"
    "300 150 240 62 ge 3 the radio buttons of the sample rate are drawn"
    "30 307 50 15 ge 3 the radio button \"16\" of new audio files is drawn"
    "135 58 20 4 le 2 below the closed \"Device\" box lies the dialog's background"
    "170 66 300 16 ge 2 the output channel's box shows its choice")
# MIDI Devices (a skinned dialog: its background has two colours in stripes): the output box;
# the stripe under it, from the label's column on; the end of the second check box's line, just
# inside the group's frame.
midi_places=("145 256 200 14 ge 3 the output box shows its choice"
    "30 278 335 6 le 2 below the closed output box lies the dialog's background"
    "555 266 9 16 le 2 \"Send Start, Never Continue\" ends before the frame around it")

look_at alt+f o Open open open_places
look_at alt+f a "Save As" save-as open_places
look_at alt+f i Import import import_places
look_at alt+f e Export export export_places
look_at alt+o a "Audio Options" audio-options audio_places
look_at alt+o m "MIDI Devices" midi-devices midi_places

# File > Exit ends the program.
keys ctrl+q
ended_within_a_minute || fail_with_picture "the program did not end after File > Exit"
echo "the shell's dialogs read as they should"
