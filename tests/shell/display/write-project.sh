# Sourced by the display tests whose project the headless test program ($writer) writes, before
# morvane-on-display.sh. Gives write_project.

# The writer reads the tests' data (the card's profile its start copies into its program folder)
# from beside the scripts, as the display part of the test does after it: without them its start
# would profile the card, and fail.
export MORVANE_TEST_DATA="${MORVANE_TEST_DATA:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../../data" && pwd)}"

# write_project FILTER FILE [FILE...]: runs the writer's test FILTER, with the caller's variable
# assignments in its environment, once the folder of the first FILE is made; the writer must pass
# and every FILE then hold something, or the script ends (status 1) with the writer's output, the
# folder removed. $project names the first FILE.
write_project() {
    local filter="$1" folder f status=0
    shift
    folder="$(dirname "$1")"
    mkdir -p "$folder"
    "$writer" --gtest_filter="$filter" > "$folder/write.out" 2>&1 || status=$?
    for f in "$@"; do
        if [ "$status" -ne 0 ] || [ ! -s "$f" ]; then
            cat "$folder/write.out" >&2
            rm -rf "$folder"
            if [ "$status" -ne 0 ]; then
                echo "the project could not be written (the writer ended with status $status)" >&2
            else
                echo "the project could not be written ($(basename "$f") is empty)" >&2
            fi
            exit 1
        fi
    done
    project="$1"
}
