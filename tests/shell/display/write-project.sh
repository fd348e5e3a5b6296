# Sourced by the display tests whose project the headless test program ($writer) writes, before
# morvane-on-display.sh. Gives write_project.

# write_project FILTER FILE [FILE...]: runs the writer's test FILTER, with the caller's variable
# assignments in its environment, once the folder of the first FILE is made; every FILE must then
# hold something, or the script ends (status 1) with the writer's output, the folder removed.
# $project names the first FILE.
write_project() {
    local filter="$1" folder f
    shift
    folder="$(dirname "$1")"
    mkdir -p "$folder"
    "$writer" --gtest_filter="$filter" > "$folder/write.out" 2>&1
    for f in "$@"; do
        if [ ! -s "$f" ]; then
            cat "$folder/write.out" >&2
            rm -rf "$folder"
            echo "the project could not be written ($(basename "$f") is empty)" >&2
            exit 1
        fi
    done
    project="$1"
}
