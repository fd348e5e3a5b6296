#!/bin/sh
# Runs a display test of the program (the command in the arguments) in a System V IPC namespace
# of its own with a private /dev/shm: JACK keeps its registry of servers, its semaphores and its
# FIFOs there, so the test's private JACK server meets no other test's server and the display
# tests run side by side (morvane-on-display.sh then takes no machine-wide JACK lock). As
# "private-jack.sh check" it only says (status 0) whether this machine lets it: root may make
# the namespaces, another user needs user namespaces (it is then root of its own). CMake asks at
# configuration; where it cannot, the display tests keep the JACK lock and run without this.
set -eu

# The command and its arguments run inside, with /dev/shm mounted afresh there.
inside='mount -t tmpfs -o mode=1777,size=256m morvane-shm /dev/shm && MORVANE_PRIVATE_JACK=1 exec "$@"'

if [ "$(id -u)" = 0 ]; then
    as_root=""
else
    as_root="--map-root-user"
fi

if [ "${1:-}" = check ] && [ $# -eq 1 ]; then
    # shellcheck disable=SC2086
    exec unshare $as_root --ipc --mount --propagation private sh -c "$inside" sh true >/dev/null 2>&1
fi
# shellcheck disable=SC2086
exec unshare $as_root --ipc --mount --propagation private sh -c "$inside" sh "$@"
