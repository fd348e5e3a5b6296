#!/usr/bin/env bash
# scripts/run without a display says so at once, in the program's words and with its status
# (2), before it installs or builds anything: with no display named, and with one that cannot be
# reached. The copy of the script runs in an empty folder, so that anything it went on to do
# would fail rather than build.
set -u
source_dir="$1"
expected="Morvane needs a graphical display (X11 or Wayland) and found none; start it on a graphical desktop."
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/scripts"
cp "$source_dir/scripts/run" "$work/scripts/run"
check() {
    local what="$1"
    shift
    env "$@" timeout -k 2 10 "$work/scripts/run" >"$work/out" 2>"$work/err"
    local status=$?
    if [ "$status" -ne 2 ] || [ "$(cat "$work/err")" != "$expected" ]; then
        echo "$what: status $status"; cat "$work/err"; exit 1
    fi
    if [ -e "$work/build" ]; then
        echo "$what: it started a build"; exit 1
    fi
}
check "no display" -u DISPLAY -u WAYLAND_DISPLAY
check "an unreachable X display" -u WAYLAND_DISPLAY DISPLAY=:99999
check "an unreachable remote display" -u WAYLAND_DISPLAY DISPLAY=127.0.0.1:9999
check "a Wayland display that is not there" -u DISPLAY WAYLAND_DISPLAY=wayland-99999 XDG_RUNTIME_DIR="$work"
echo "scripts/run without a display: status 2 and the line"
