#!/usr/bin/env bash
# cmake/MorvaneTestGroupsDiscover.cmake on a made-up program's listing, groups of at most three:
# small suites that follow each other share a group while their tests fit; a larger suite is
# split into even parts of its own; an isolated suite runs one process a test under the test's
# name; skipped and disabled tests are left out. Each group's CTest name and filter are checked.
set -u
source_dir="$1"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The program answers --gtest_list_tests as GoogleTest does.
cat >"$work/program" <<'PROGRAM'
#!/bin/sh
cat <<'LISTING'
A.
  One
B.
  One
  Two
C.
  One
  Two
Big.
  One
  Two
  Three
  Four
D.
  One
  DISABLED_Off
Lone.
  One
  Two
Param/Case.
  Run/0  # GetParam() = 1
  Run/1  # GetParam() = 2
E.
  Skipped
  Kept
DISABLED_Gone.
  One
LISTING
PROGRAM
chmod +x "$work/program"
echo "Lone  runs one process a test" >"$work/isolated.txt"
echo "E.Skipped  left out" >"$work/skip.txt"
list_groups() {
    cmake -D "TEST_EXECUTABLE=$work/program" -D "WORKING_DIRECTORY=$work" -D "CTEST_FILE=$work/groups.cmake" \
          -D "RESULTS_DIR=$work/results" -D GROUP_SIZE=3 -D "ISOLATED_FILE=$work/isolated.txt" \
          -D "SKIP_FILE=$work/skip.txt" -D "TEST_PROPERTIES=LABELS|probe" \
          -P "$source_dir/cmake/MorvaneTestGroupsDiscover.cmake" || exit 1
}
list_groups
# "<name> <filter>" for each group, in the order registered (a group of small suites when the
# next suite no longer fits, or at the end).
perl -ne 'print "$1 $2\n" if /^add_test\(\[==\[(.*?)\]==\] \S+ \[==\[--gtest_filter=(.*?)\]==\]/' \
    "$work/groups.cmake" >"$work/got"
cat >"$work/want" <<'WANT'
A,B A.One:B.One:B.Two
Big[1/2] Big.One:Big.Two
Big[2/2] Big.Three:Big.Four
Lone.One Lone.One
Lone.Two Lone.Two
C,D C.One:C.Two:D.One
Param/Case,E Param/Case.Run/0:Param/Case.Run/1:E.Kept
WANT
if ! diff -u "$work/want" "$work/got"; then
    echo "the groups differ from those wanted (above)"
    exit 1
fi
# A group of several suites reports to a file named after the first; every group carries the
# properties given, and a group of more than one test a time limit that grows with its tests.
grep -q 'A_and_1.xml' "$work/groups.cmake" || { echo "no report file named after A"; exit 1; }
[ "$(grep -c '\[==\[LABELS\]==\] \[==\[probe\]==\]' "$work/groups.cmake")" -eq 7 ] || { echo "a group lacks its properties"; exit 1; }
grep -A1 'gtest_filter=C.One:C.Two:D.One\]' "$work/groups.cmake" | grep -q 'TIMEOUT 480)' || {
    echo "the group of three has no time limit of 480 s"; exit 1; }
# A listing newer than the program and the lists is kept (the program's link and the listing's
# own target both ask for it); a newer program, or a newer list, is listed again.
listed=$(cat "$work/groups.cmake")
touch -d '1 minute ago' "$work/program" "$work/isolated.txt" "$work/skip.txt"
: >"$work/groups.cmake"
list_groups
[ ! -s "$work/groups.cmake" ] || { echo "a listing newer than the program and the lists was made again"; exit 1; }
touch "$work/program"
list_groups
[ "$(cat "$work/groups.cmake")" = "$listed" ] || { echo "a program newer than its listing was not listed again"; exit 1; }
: >"$work/groups.cmake"
touch -d '1 minute ago' "$work/program"
touch -d '1 minute ago' "$work/groups.cmake"
touch "$work/isolated.txt"
list_groups
[ "$(cat "$work/groups.cmake")" = "$listed" ] || { echo "a list newer than the listing did not list the program again"; exit 1; }
echo "the groups are as wanted"
