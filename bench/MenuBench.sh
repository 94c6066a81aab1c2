#!/usr/bin/env bash
# The game sitting in its main menu on a virtual display (Xvfb, so Mesa's llvmpipe draws),
# once as shipped, once with the star field taken out of a copy of its data and once with the
# demonstration world behind the menus taken out instead: the CPU the whole process (the
# rasterizer's threads included) uses over the measured seconds, in cores and per frame, side
# by side. Frames are counted from the game's once-a-second frame-time
# lines on standard error.
#
#     bench/MenuBench.sh [build folder, default build] [seconds, default 20]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
seconds=${2:-20}
warmup=4   # start-up and the first documents' layout stay out of the figures
[ -x "$build/bin/RELPRST" ] || { echo "MenuBench: no $build/bin/RELPRST" >&2; exit 1; }

work=$(mktemp -d)
xvfb_pid=
game_pid=
cleanup()
{
    [ -n "$game_pid" ] && kill "$game_pid" 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    [ -n "${MENUBENCH_KEEP:-}" ] && echo "kept $work" >&2 || rm -rf "$work"
}
trap cleanup EXIT

# shellcheck source=bench/VirtualDisplay.sh
. "$root/bench/VirtualDisplay.sh"
start_virtual_display 1024x768 || { echo "MenuBench: no virtual display could be started" >&2; exit 1; }

# Process CPU time in seconds: user and system time of every thread, from /proc.
cpu_seconds()
{
    awk -v tick="$(getconf CLK_TCK)" '{ sub(/^.*\) /, ""); print ($12 + $13) / tick }' "/proc/$1/stat"
}

# A copy of one of the build's documents in the run's data folder without the given text,
# which must be there: a document that changed would otherwise be measured whole.
leave_out()
{
    local folder=$1 document=$2 text=$3
    grep -qF "$text" "$build/data/$document" || { echo "MenuBench: no '$text' in $document" >&2; exit 1; }
    rm "$folder/data/$document"
    awk -v text="$text" '{ i = index($0, text); if (i) $0 = substr($0, 1, i - 1) substr($0, i + length(text)); print }' \
        "$build/data/$document" >"$folder/data/$document"
}

# One run in its own folder: bin/ to start from, data/ linked to the build's (the document of
# what is left out copied and edited), and a user folder whose profile makes the game open on
# the main menu.
run()
{
    local name=$1 without=$2
    local folder="$work/$name"
    mkdir -p "$folder/bin" "$folder/data" "$folder/user/PrairieSettler"
    printf 'Bench' >"$folder/user/PrairieSettler/profile.txt"
    for entry in "$build/data"/*; do
        ln -s "$entry" "$folder/data/$(basename "$entry")"
    done
    case $without in
    field) leave_out "$folder" background.pml 'decorator: galaxy;' ;;
    world) leave_out "$folder" bg_game.pml '<game demo="demo"/>' ;;
    esac
    (cd "$folder/bin" && XDG_DATA_HOME="$folder/user" exec "$build/bin/RELPRST" 2>"$folder/stderr" >/dev/null) &
    game_pid=$!
    sleep "$warmup"
    local cpu0 wall0 cpu1 wall1
    cpu0=$(cpu_seconds "$game_pid")
    wall0=$(date +%s.%N)
    local lines0
    lines0=$(wc -l <"$folder/stderr")
    sleep "$seconds"
    cpu1=$(cpu_seconds "$game_pid")
    wall1=$(date +%s.%N)
    local frames
    frames=$(awk -v from="$lines0" 'NR > from && match($0, /Frame time: [0-9]+ frames/) {
        split(substr($0, RSTART, RLENGTH), words, " "); s += words[3] } END { print s + 0 }' "$folder/stderr")
    kill "$game_pid"
    wait "$game_pid" 2>/dev/null || true
    game_pid=
    awk -v name="$name" -v c0="$cpu0" -v c1="$cpu1" -v w0="$wall0" -v w1="$wall1" -v f="$frames" 'BEGIN {
        wall = w1 - w0; cpu = c1 - c0
        if (f > 0) {
            printf "%-24s %6.2f cores  %6.1f frames/s  %7.2f ms CPU a frame\n", name, cpu / wall, f / wall, cpu * 1000 / f
        } else {
            printf "%-24s %6.2f cores  (no frame-time lines: frames not counted)\n", name, cpu / wall
        }
    }'
}

echo "main menu, ${seconds} s after ${warmup} s of start-up, $(nproc) processors"
run "as shipped" nothing
run "without the star field" field
run "without the world" world
