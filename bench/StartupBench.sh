#!/usr/bin/env bash
# Start-up time: from starting the program to its first frame, for the game opening on its main
# menu and for a bare SDL2 program that opens a 1024x768 GL window, clears and swaps
# (build/bin/BareWindow), on one virtual display (Xvfb, so Mesa's llvmpipe draws). The runs
# alternate, one untimed run of each first so that both find their files in the page cache;
# each time ends when the program's first-frame line reaches standard error (the game's is its
# frame probe's "First frame ..." line, the peer's "first frame"). Prints every run, the medians
# and their ratio, and the game's own start-up profile (its "Start-up:" lines) of the last run.
# Given a second build folder (of another version, to compare), its game runs in each round as
# well, after the first's, and is reported beside it against the same bare window.
#
#     bench/StartupBench.sh [build folder, default build] [runs, default 5] [second build folder]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
runs=${2:-5}
other=
[ -n "${3:-}" ] && other=$(cd "$3" && pwd)
for program in RELPRST BareWindow; do
    [ -x "$build/bin/$program" ] || { echo "StartupBench: no $build/bin/$program (build with -DKIV_BENCH=ON)" >&2; exit 1; }
done
[ -z "$other" ] || [ -x "$other/bin/RELPRST" ] || { echo "StartupBench: no $other/bin/RELPRST" >&2; exit 1; }

work=$(mktemp -d)
xvfb_pid=
program_pid=
cleanup()
{
    [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# shellcheck source=bench/VirtualDisplay.sh
. "$root/bench/VirtualDisplay.sh"
start_virtual_display 1280x1024 || { echo "StartupBench: no virtual display could be started" >&2; exit 1; }

# Each game's folder: bin/ to start from, data/ linked to its build's, and a user folder whose
# profile makes it open on the main menu.
mkdir -p "$work/user/PrairieSettler"
printf 'Bench' >"$work/user/PrairieSettler/profile.txt"
for name in game other; do
    from=$build
    [ "$name" = other ] && from=$other
    [ -n "$from" ] || continue
    mkdir -p "$work/$name/bin" "$work/$name/data"
    for entry in "$from/data"/*; do
        ln -s "$entry" "$work/$name/data/$(basename "$entry")"
    done
done
export XDG_DATA_HOME="$work/user"

# Runs one program (game, other or bare) and prints the milliseconds from its start to its
# first-frame line; its standard error is kept in $work/<name>.err, and for a timed run (given
# its number) in $work/<name>.<run>.err too.
measure()
{
    local name=$1 run=${2:-} log="$work/$1.err" fifo="$work/fifo"
    rm -f "$fifo" "$log"
    mkfifo "$fifo"
    local start=$EPOCHREALTIME
    if [ "$name" = game ]; then
        (cd "$work/game/bin" && exec "$build/bin/RELPRST" 2>"$fifo" >/dev/null) &
    elif [ "$name" = other ]; then
        (cd "$work/other/bin" && exec "$other/bin/RELPRST" 2>"$fifo" >/dev/null) &
    else
        (exec "$build/bin/BareWindow" 2>"$fifo" >/dev/null) &
    fi
    program_pid=$!
    local end= line
    while IFS= read -r line; do
        printf '%s\n' "$line" >>"$log"
        case $line in
        *"First frame "* | "first frame") end=$EPOCHREALTIME; break ;;
        esac
    done <"$fifo"
    kill "$program_pid" 2>/dev/null || true
    wait "$program_pid" 2>/dev/null || true
    program_pid=
    [ -n "$end" ] || { echo "StartupBench: $name ended without a first frame (see its output above)" >&2; cat "$log" >&2; exit 1; }
    [ -z "$run" ] || cp "$log" "$work/$name.$run.err"
    awk -v s="$start" -v e="$end" 'BEGIN { printf "%.0f\n", (e - s) * 1000 }'
}

median()
{
    sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# The median of each of a game's start-up steps over its timed runs, in the order it logs them:
# a step's line is "Start-up: <step> <ms> ms, ..." (or "... ms on its own thread, ...").
step_medians()
{
    local name=$1 step
    sed -n 's/.*Start-up: \(.*\) \([0-9.]*\) ms\(,\| on its own thread\).*/\1\t\2/p' "$work/$name".[0-9]*.err >"$work/steps"
    cut -f1 "$work/steps" | awk '!seen[$0]++' | while IFS= read -r step; do
        printf '    %s %s ms\n' "$step" "$(awk -F'\t' -v s="$step" '$1 == s { print $2 }' "$work/steps" | median)"
    done
}

measure game >/dev/null
[ -z "$other" ] || measure other >/dev/null
measure bare >/dev/null
game_times=()
other_times=()
bare_times=()
for run in $(seq "$runs"); do
    game_times+=("$(measure game "$run")")
    line="run $run: game ${game_times[-1]} ms"
    if [ -n "$other" ]; then
        other_times+=("$(measure other "$run")")
        line+=", second build's game ${other_times[-1]} ms"
    fi
    bare_times+=("$(measure bare)")
    echo "$line, bare window ${bare_times[-1]} ms"
done
game_median=$(printf '%s\n' "${game_times[@]}" | median)
bare_median=$(printf '%s\n' "${bare_times[@]}" | median)
echo "start to first frame, median of $runs on $(nproc) processors (load $(cut -d' ' -f1-3 /proc/loadavg)):"
awk -v g="$game_median" -v b="$bare_median" 'BEGIN { printf "game %.0f ms, bare window %.0f ms, %.2fx (+%.0f ms)\n", g, b, g / b, g - b }'
if [ -n "$other" ]; then
    other_median=$(printf '%s\n' "${other_times[@]}" | median)
    awk -v g="$other_median" -v b="$bare_median" \
        'BEGIN { printf "second build'"'"'s game %.0f ms, bare window %.0f ms, %.2fx (+%.0f ms)\n", g, b, g / b, g - b }'
fi
echo "the game's start-up, step by step (medians of the timed runs):"
step_medians game
echo "the game's last start-up:"
sed -n 's/.*Start-up: /    /p; s/.*\(First frame .*\)/    \1/p' "$work/game.err"
if [ -n "$other" ]; then
    echo "the second build's start-up, step by step (medians of the timed runs):"
    step_medians other
    echo "the second build's last start-up:"
    sed -n 's/.*Start-up: /    /p; s/.*\(First frame .*\)/    \1/p' "$work/other.err"
fi
