#!/usr/bin/env bash
# scripts/tsan-select on a tree of probe tests: with a census it keeps the tests that started a
# thread or a process (on any of their lines), those the census does not note and those labelled
# "tsan", and leaves out the single-threaded ones (known by their GoogleTest name where CTest names
# them otherwise) and those of the skip list; a group of tests in one process runs when any of its
# tests would, and is narrowed to those (a labelled group runs all of its tests); without a census
# it leaves out only the skip list; with --files it names the files of the tree that the chosen
# tests' commands name.
# What ctest then runs, and the narrowed filters, are checked by name.
set -u
source_dir="$1"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake -S "$source_dir/tests/scripts/tsan-select" -B "$work/tree" -G Ninja >/dev/null || exit 1
cat >"$work/skip.txt" <<'LIST'
# a comment line, then an empty one

Probe.Skipped  the reason it is left out
Group.Skipped  a test of a group left out
LIST
cat >"$work/census.txt" <<'LIST'
Probe.Threaded 2 0
Probe.Spawns 0 1
Probe.Single 0 0
Probe.Skipped 3 0
Probe.Labelled 0 0
Probe.ThreadedInAChild 1 0
Probe.ThreadedInAChild 0 0
Probe.Param/0 0 0
Group.Single 0 0
Group.Threaded 1 0
Group.Skipped 1 0
Labelled.Single 0 0
Labelled.Threaded 1 0
LIST
fail=0
# check WHAT EXPECTED-NAMES EXPECTED-FILTERS('|' between lines) EXPECTED-SUMMARY [census]
check() {
    local what="$1" names="$2" run="$3" summary="$4"
    shift 4
    "$source_dir/scripts/tsan-select" "$work/tree" "$work/skip.txt" "${1:-}" "$work/filters" >"$work/selection" 2>"$work/summary" || {
        echo "$what: tsan-select failed"; cat "$work/summary"; fail=1; return; }
    local chosen
    chosen=$(ctest --test-dir "$work/tree" -N -I "$work/selection" | sed -n 's/^ *Test *#[0-9]*: *//p' | LC_ALL=C sort | paste -sd' ')
    if [ "$chosen" != "$names" ]; then
        echo "$what: chose '$chosen', not '$names'"; fail=1
    fi
    local narrowed
    narrowed=$(LC_ALL=C sort "$work/filters" | paste -sd'|')
    if [ "$narrowed" != "$run" ]; then
        echo "$what: narrowed '$narrowed', not '$run'"; fail=1
    fi
    if [ "$(cat "$work/summary")" != "$summary" ]; then
        echo "$what: said '$(cat "$work/summary")', not '$summary'"; fail=1
    fi
}
check "with a census" \
    "Files.Script Group[1/3] Group[3/3] Labelled[1/1] Probe.Labelled Probe.Spawns Probe.Threaded Probe.ThreadedInAChild Probe.Unnoted" \
    "Group.Single:Group.Threaded Group.Threaded|Group.Single:Group.Unnoted Group.Unnoted" \
    "ThreadSanitizer run: 9 of 15 test processes, 10 tests; left out: 4 single-threaded in the census, 2 in the skip list; 1 run for their tsan label alone" \
    "$work/census.txt"
check "without a census" \
    "Files.Script Files.Single Group[1/3] Group[2/3] Group[3/3] Labelled[1/1] Probe.Labelled Probe.Param/a printed value Probe.Single Probe.Spawns Probe.Threaded Probe.ThreadedInAChild Probe.Unnoted" \
    "Group.Single:Group.Skipped Group.Single" \
    "ThreadSanitizer run: 13 of 15 test processes, 16 tests; left out: 0 single-threaded in the census, 2 in the skip list; 0 run for their tsan label alone"
# --files: each file of the tree that a test's command names, 1 when a chosen test names it (a
# group's program when any of its groups runs, a script test's program and module), else 0;
# files outside the tree (cmake itself) are not named.
"$source_dir/scripts/tsan-select" --files "$work/tree" "$work/skip.txt" "$work/census.txt" >"$work/files" 2>"$work/summary" || {
    echo "--files: tsan-select failed"; cat "$work/summary"; fail=1; }
want_files="bin/group_tests 1|bin/libmodule.so 1|bin/single_tests 0|bin/skipped_tests 0|bin/writer_tests 1"
if [ "$(paste -sd'|' "$work/files")" != "$want_files" ]; then
    echo "--files: named '$(paste -sd'|' "$work/files")', not '$want_files'"; fail=1
fi
[ ! -s "$work/summary" ] || { echo "--files: said '$(cat "$work/summary")'"; fail=1; }
[ "$fail" = 0 ] && echo "tsan-select: the threaded, the unnoted and the labelled tests, alone and in groups"
exit "$fail"
