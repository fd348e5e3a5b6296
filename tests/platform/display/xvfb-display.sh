# Sourced by the display test scripts: start_xvfb starts a private X display (Xvfb) with the
# screen $1 (WIDTHxHEIGHTxDEPTH) on a free number Xvfb picks itself, exports DISPLAY and waits
# until it answers. Sets xvfb (its process id); stop it with stop_xvfb. Returns 1 when no
# display could be started. begin_display_test does all a test with one program needs first.
# Xvfb has no GPU: the programs draw with SDL's software renderer, so no OpenGL driver (and
# none of the threads of Mesa's software rasteriser, whose own races the sanitizers report)
# is loaded into them. Without the second setting SDL still opens an OpenGL test window on
# the first renderer to decide how to back a window's surface. A test that must see the program
# on the renderer a user gets (SDL's first choice: OpenGL, Mesa's llvmpipe on Xvfb) sets
# MORVANE_DISPLAY_RENDERER=default; the ThreadSanitizer run leaves such tests out.
if [ "${MORVANE_DISPLAY_RENDERER:-software}" = default ]; then
    unset SDL_RENDER_DRIVER SDL_FRAMEBUFFER_ACCELERATION
else
    export SDL_RENDER_DRIVER=software
    export SDL_FRAMEBUFFER_ACCELERATION=0
fi

start_xvfb() {
    # Xvfb takes the first display number it can lock itself and writes it to the descriptor:
    # two tests (or two checkouts) starting at once never share a display, as they could when
    # the script picked a number that looked free and another Xvfb took it first.
    local number_file
    number_file=$(mktemp)
    xvfb_log=$(mktemp)
    display=""
    # -noreset: by default the server starts itself again whenever its last client leaves, and
    # closes every connection it has then, so a program connecting just as a polling xdotool
    # disconnects (before the program's first window, nothing else is connected) lost its
    # connection and found no display.
    Xvfb -displayfd 3 -screen 0 "$1" -nolisten tcp -noreset 3>"$number_file" >"$xvfb_log" 2>&1 &
    xvfb=$!
    for _ in $(seq 1 100); do
        if [ -s "$number_file" ]; then
            display=":$(tr -dc '0-9' < "$number_file")"
            break
        fi
        kill -0 "$xvfb" 2>/dev/null || break
        sleep 0.1
    done
    rm -f "$number_file"
    [ "$display" != ":" ] && [ -n "$display" ] || { echo "Xvfb could not start a display" >&2; cat "$xvfb_log" >&2; return 1; }
    export DISPLAY="$display"
    # Xvfb names its display once it takes connections; a loaded machine may still keep the
    # first answer waiting. A display that never answers fails here, with what Xvfb said,
    # rather than as a program that finds no display.
    for _ in $(seq 1 600); do
        xdotool getmouselocation >/dev/null 2>&1 && return 0
        kill -0 "$xvfb" 2>/dev/null || break
        sleep 0.1
    done
    echo "the display $display did not answer within 60 s" >&2
    cat "$xvfb_log" >&2
    return 1
}

stop_xvfb() {
    kill "$xvfb" 2>/dev/null
    wait "$xvfb" 2>/dev/null
    rm -f "$xvfb_log"
}

# Says whether the display still answers, and what Xvfb printed when it does not: a failure
# of the program on a display that went away is the display's, not the program's.
describe_display() {
    xdotool getmouselocation >/dev/null 2>&1 && return 0
    if kill -0 "$xvfb" 2>/dev/null; then
        echo "the display $DISPLAY does not answer (Xvfb is running)" >&2
    else
        echo "Xvfb (display $DISPLAY) has ended" >&2
    fi
    cat "$xvfb_log" >&2
}

# Checks that the tools given exist, starts the display (screen $1) and arranges that
# the program started into $app and the display are stopped when the script ends. Exits 1 when
# a tool is missing or no display could be started.
begin_display_test() {
    local screen="$1" tool
    shift
    for tool in Xvfb "$@"; do
        if ! command -v "$tool" >/dev/null; then
            echo "missing $tool" >&2
            exit 1
        fi
    done
    start_xvfb "$screen" || exit 1
    app=""
    trap 'kill "$app" 2>/dev/null; stop_xvfb' EXIT
}

# For a test whose program writes its output to $out and runs as $app: fail prints the message
# and the output and exits 1; wait_for waits (up to 20 s) for a line of the output starting with
# $1 and prints it.
fail() {
    echo "$1" >&2
    cat "$out" >&2
    describe_display
    exit 1
}

# Runs the command given every 0.05 s until it succeeds (true) or 20 s have passed or the program
# $app has ended (false).
poll_program() {
    for _ in $(seq 1 400); do
        "$@" && return 0
        kill -0 "$app" 2>/dev/null || break
        sleep 0.05
    done
    return 1
}

# Waits (up to $1 s) until the program $app has ended, looking every 0.05 s; status 0 when it
# has. (The shell reaps its ended background job at once, so the id no longer answers.)
ended_within() {
    for _ in $(seq 1 $(($1 * 20))); do
        kill -0 "$app" 2>/dev/null || return 0
        sleep 0.05
    done
    ! kill -0 "$app" 2>/dev/null
}

wait_for() {
    poll_program grep -m 1 "^$1" "$out"
}

# Waits (up to 20 s) until the output holds $2 lines starting with $1.
wait_for_count() {
    poll_program output_holds "$1" "$2"
}
output_holds() {
    [ "$(grep -c "^$1" "$out")" -ge "$2" ]
}

# The number of windows of the program $app the display shows.
program_windows() {
    xdotool search --onlyvisible --pid "$app" 2>/dev/null | wc -l
}

# Waits (up to 20 s) until the window $1 holds the display's keyboard focus.
wait_for_focus() {
    poll_program has_focus "$1"
}
has_focus() {
    [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ]
}

# Waits (up to 20 s) until the display shows exactly $1 windows of the program $app (a menu's
# window came or went).
wait_for_windows() {
    poll_program shows_windows "$1"
}
shows_windows() {
    [ "$(program_windows)" -eq "$1" ]
}

# For the display test program run as $app writing to $out: waits (up to 30 s) for it to end,
# prints its output, and passes when it ended with status 0 after the menu command Greet reached
# its frame; else fails with the message $1 and the exit status.
end_through_greet() {
    local status=0 output
    ended_within 30
    wait "$app" || status=$?
    app=""
    output=$(cat "$out")
    rm -f "$out"
    echo "$output"
    if [ "$status" -ne 0 ] || ! grep -q "menu command Greet reached the frame" <<<"$output"; then
        echo "$1 (exit status $status)" >&2
        exit 1
    fi
    exit 0
}

# Runs the program $1 once on the renderer SDL picks and once on the software one, showing its
# output (kept in the file $2 while it runs, then removed); fails at the first run that does
# not end with status 0.
run_on_both_renderers() {
    local program="$1" out="$2" renderer status
    for renderer in default software; do
        if [ "$renderer" = default ]; then
            unset SDL_RENDER_DRIVER SDL_FRAMEBUFFER_ACCELERATION
        else
            export SDL_RENDER_DRIVER=software SDL_FRAMEBUFFER_ACCELERATION=0
        fi
        ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0" "$program" > "$out" 2>&1
        status=$?
        cat "$out"
        [ "$status" -eq 0 ] || fail "on the $renderer renderer the program ended with $status"
    done
    rm -f "$out"
}
