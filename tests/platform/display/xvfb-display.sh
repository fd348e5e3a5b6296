# Sourced by the display test scripts: starts a private X display (Xvfb) on the first free
# number from $1 to $2 with the screen $3 (WIDTHxHEIGHTxDEPTH), exports DISPLAY, and waits
# until it answers. Sets xvfb (its process id); stop it with stop_xvfb. Returns 1 when no
# display could be started. begin_display_test does all a test with one program needs first.
# Xvfb has no GPU: the programs draw with SDL's software renderer, so no OpenGL driver (and
# none of the threads of Mesa's software rasteriser, whose own races the sanitizers report)
# is loaded into them.
export SDL_RENDER_DRIVER=software

start_xvfb() {
    local number
    display=""
    for number in $(seq "$1" "$2"); do
        if [ ! -e "/tmp/.X${number}-lock" ] && [ ! -e "/tmp/.X11-unix/X${number}" ]; then
            display=":$number"
            break
        fi
    done
    [ -n "$display" ] || { echo "no free display number" >&2; return 1; }
    Xvfb "$display" -screen 0 "$3" -nolisten tcp >/dev/null 2>&1 &
    xvfb=$!
    export DISPLAY="$display"
    for _ in $(seq 1 100); do
        xdotool getmouselocation >/dev/null 2>&1 && return 0
        sleep 0.1
    done
    return 0
}

stop_xvfb() {
    kill "$xvfb" 2>/dev/null
    wait "$xvfb" 2>/dev/null
}

# Checks that the tools given exist, starts the display ($1 to $2, screen $3) and arranges that
# the program started into $app and the display are stopped when the script ends. Exits 1 when
# a tool is missing or no display could be started.
begin_display_test() {
    local first="$1" last="$2" screen="$3" tool
    shift 3
    for tool in Xvfb "$@"; do
        if ! command -v "$tool" >/dev/null; then
            echo "missing $tool" >&2
            exit 1
        fi
    done
    start_xvfb "$first" "$last" "$screen" || exit 1
    app=""
    trap 'kill "$app" 2>/dev/null; stop_xvfb' EXIT
}

# For a test whose program writes its output to $out and runs as $app: fail prints the message
# and the output and exits 1; wait_for waits (up to 20 s) for a line of the output starting with
# $1 and prints it.
fail() {
    echo "$1" >&2
    cat "$out" >&2
    exit 1
}

wait_for() {
    local line
    for _ in $(seq 1 200); do
        line=$(grep -m 1 "^$1" "$out")
        if [ -n "$line" ]; then
            echo "$line"
            return 0
        fi
        kill -0 "$app" 2>/dev/null || break
        sleep 0.1
    done
    return 1
}
