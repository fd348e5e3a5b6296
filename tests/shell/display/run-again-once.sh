#!/usr/bin/env bash
# Runs a real-display script, and once more when it fails (status other than 0 and 77 "skipped"):
# for a script whose real pointer's gestures are known to race the program on a loaded machine.
# The first run's output stays in the log; the second run's status is the result.
set -u
"$@"
status=$?
if [ "$status" -eq 0 ] || [ "$status" -eq 77 ]; then
    exit "$status"
fi
echo "the first run failed ($status); running it once more" >&2
"$@"
