#!/usr/bin/env bash
# Runs the display test program on a private X display (Xvfb) whose keyboard has Caps Lock, Num
# Lock and Scroll Lock on before the program starts: pressed through the X test extension on
# another program's window (xlogo, which stays, unmapped, while the program runs). Xvfb's keymap lights Scroll Lock only once the
# key locks a modifier, as many keyboards' maps have it: it is given Mod3 first. The program must
# start with all three on; a letter then types a capital and the number pad's 7 is VK_NUMPAD7 and
# types 7. The three keys pressed on the program switch all three off: the letter is small, the
# pad's 7 is VK_HOME and types nothing. Tools > Greet (the menu's mnemonic) ends the program with
# status 0. Each wait is bounded and fails with its own message.
set -u
program="$1"
. "$(dirname "$0")/xvfb-display.sh"
begin_display_test 1024x768x24 xdotool xlogo setxkbmap

out=lock-keys.out
: > "$out"
logo=""
trap 'kill "$app" "$logo" 2>/dev/null; stop_xvfb' EXIT
xlogo &
logo=$!
logo_window=$(timeout 20 xdotool search --sync --onlyvisible --class xlogo 2>/dev/null | head -n 1)
[ -n "$logo_window" ] || fail "xlogo's window did not appear"
keymap=lock-keys.xkb
xkbcomp "$DISPLAY" - 2>/dev/null |
    awk '{ print } /^[[:space:]]*modifier_map / && !done { print "    modifier_map Mod3 { <SCLK> };"; done = 1 }' > "$keymap"
grep -q "modifier_map Mod3 { <SCLK> };" "$keymap" || fail "Scroll Lock could not be given a modifier in the display's keymap"
xkbcomp "$keymap" "$DISPLAY" 2>/dev/null || fail "the display did not take the keymap with Scroll Lock on Mod3"
rm -f "$keymap"
xdotool windowfocus --sync "$logo_window" || fail "xlogo's window did not take the keyboard focus"
xdotool key Caps_Lock Num_Lock Scroll_Lock
xdotool windowunmap --sync "$logo_window" || fail "xlogo's window could not be hidden"

ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0" "$program" > "$out" 2>&1 &
app=$!
window=$(timeout 20 xdotool search --sync --onlyvisible --name "Morvane Display Test" 2>/dev/null | head -n 1)
[ -n "$window" ] || fail "the frame did not appear on the display"
wait_for "locks at start:" >/dev/null || fail "the program did not say its lock keys' states"
grep -q "^locks at start: caps 1 num 1 scroll 1$" "$out" || fail "the program did not start with the display's lock keys"
wait_for_focus "$window" || fail "the frame did not get the display's keyboard focus"

# The pad's 7 is typed as the key it is without Num Lock (KP_Home), as a keyboard sends it.
xdotool key a KP_Home
wait_for "char 7" >/dev/null || fail "the number pad's 7 typed no 7 with Num Lock on"
xdotool key Caps_Lock Num_Lock Scroll_Lock a KP_Home
wait_for "key 36 " >/dev/null || fail "the number pad's 7 did not move Home with Num Lock off"

typed=$(grep -E "^(key|char) " "$out")
expected="key 65 caps 1 num 1 scroll 1 scan 30 ext 0
char A
key 103 caps 1 num 1 scroll 1 scan 71 ext 0
char 7
key 20 caps 0 num 1 scroll 1 scan 58 ext 0
key 144 caps 0 num 0 scroll 1 scan 69 ext 1
key 145 caps 0 num 0 scroll 0 scan 70 ext 0
key 65 caps 0 num 0 scroll 0 scan 30 ext 0
char a
key 36 caps 0 num 0 scroll 0 scan 71 ext 0"
[ "$typed" = "$expected" ] || fail "the keys reached the program as
$typed
where
$expected
was expected"

# Each key's scan code is its place on a US keyboard: the arrows (extended) and the punctuation
# too; with a German layout the key where a US keyboard has Z types Y and keeps Z's code (44).
xdotool key Up comma
wait_for "char ," >/dev/null || fail "the comma typed no comma"
setxkbmap -display "$DISPLAY" -layout de || fail "the display did not take the German layout"
xdotool key y
wait_for "char y" >/dev/null || fail "the German layout's Y did not arrive"
setxkbmap -display "$DISPLAY" -layout us || fail "the display did not take the US layout again"
typed=$(grep -E "^(key|char) " "$out" | tail -n 5)
expected="key 38 caps 0 num 0 scroll 0 scan 72 ext 1
key 188 caps 0 num 0 scroll 0 scan 51 ext 0
char ,
key 89 caps 0 num 0 scroll 0 scan 44 ext 0
char y"
[ "$typed" = "$expected" ] || fail "the arrow, the comma and the German Y reached the program as
$typed
where
$expected
was expected"

xdotool key alt+t
wait_for_count "menu 1 opened" 1 >/dev/null || fail "Alt+T did not open Tools"
wait_for_windows 2 || fail "the Tools menu's window did not show"
xdotool key g
end_through_greet "the program did not end through Tools > Greet"
