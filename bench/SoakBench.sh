#!/usr/bin/env bash
# A long played game under random keys on a virtual display (Xvfb): the game is started on
# its main menu, Play is pressed, and then the game's keys (the arrows, Space, Ctrl, Alt) are
# held and let go at random for the given minutes. Every interval it reports the process's
# resident memory, its threads and its open file descriptors, and the frame rate from the
# game's once-a-second frame-time lines; at the end it asks the game to close (SIGTERM) and
# reports how long that took.
#
# What growth to expect: the world grows as it is played. Plants spread and seed, so their
# number, and the memory for them, their sprites' geometry and the collision data, rises
# over a long game; a settler's family and the herd grow too. That growth follows the
# population and slows as the planets fill up. Threads and descriptors are made at start-up
# (audio, the renderer's, the task workers, the log file) and should stay level throughout;
# memory that keeps rising at an even rate while the world is full, or any rise in threads
# or descriptors, is a leak.
#
#     bench/SoakBench.sh [build folder, default build] [minutes, default 30] [seconds between reports, default 60]
#
# SOAKBENCH_DISPLAY=N starts the virtual display as :N instead of the first free one from
# :150; SOAKBENCH_KEEP=1 keeps the run's folder (the game's log and standard error). Needs
# Xvfb and xdotool.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
minutes=${2:-30}
interval=${3:-60}
[ -x "$build/bin/RELPRST" ] || { echo "SoakBench: no $build/bin/RELPRST" >&2; exit 1; }
for tool in Xvfb xdotool; do
    command -v "$tool" >/dev/null || { echo "SoakBench: $tool is needed (Debian: apt-get install ${tool/Xvfb/xvfb})" >&2; exit 1; }
done

work=$(mktemp -d)
xvfb_pid=
game_pid=
held=
cleanup()
{
    for key in $held; do
        xdotool keyup "$key" 2>/dev/null || true
    done
    [ -n "$game_pid" ] && kill "$game_pid" 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    [ -n "${SOAKBENCH_KEEP:-}" ] && echo "kept $work" >&2 || rm -rf "$work"
}
trap cleanup EXIT

# shellcheck source=bench/VirtualDisplay.sh
. "$root/bench/VirtualDisplay.sh"
start_virtual_display 1024x768 "${SOAKBENCH_DISPLAY:-}" ||
    { echo "SoakBench: no virtual display could be started" >&2; exit 1; }

# bin/ to start from, data/ linked to the build's, and a profile so the game opens on the
# main menu with Play focused.
mkdir -p "$work/bin" "$work/data" "$work/user/PrairieSettler"
printf 'Soak' >"$work/user/PrairieSettler/profile.txt"
for entry in "$build/data"/*; do
    ln -s "$entry" "$work/data/$(basename "$entry")"
done
(cd "$work/bin" && XDG_DATA_HOME="$work/user" exec "$build/bin/RELPRST" 2>"$work/stderr" >/dev/null) &
game_pid=$!

window=
for _ in $(seq 300); do
    window=$(xdotool search --onlyvisible --name 'Relentless Prairie Settler' 2>/dev/null | head -n 1) || true
    [ -n "$window" ] && break
    sleep 0.2
done
[ -n "$window" ] || { echo "SoakBench: no game window appeared" >&2; exit 1; }
sleep 3   # the main menu's documents and the demonstration world
xdotool windowfocus --sync "$window"
xdotool key Return
sleep 3

rss_kib() { awk '/^VmRSS:/ { print $2 }' "/proc/$game_pid/status"; }
threads() { awk '/^Threads:/ { print $2 }' "/proc/$game_pid/status"; }
descriptors() { find "/proc/$game_pid/fd" -mindepth 1 -maxdepth 1 2>/dev/null | wc -l; }
frame_rate()
{
    awk 'match($0, /Frame time: [0-9]+ frames in [0-9.]+ s/) { split(substr($0, RSTART, RLENGTH), w, " "); r = w[3] / w[6] }
        END { if (r) printf "%.1f", r; else print "-" }' "$work/stderr"
}

samples="$work/samples"
report()
{
    local now=$1
    kill -0 "$game_pid" 2>/dev/null || { echo "SoakBench: the game ended after $now s" >&2; exit 1; }
    local line
    line="$now $(rss_kib) $(threads) $(descriptors) $(frame_rate)"
    echo "$line" >>"$samples"
    awk '{ printf "%7.1f min  %9.1f MiB  %4d threads  %4d descriptors  %6s frames/s\n", $1 / 60, $2 / 1024, $3, $4, $5 }' <<<"$line"
}

keys=(Left Right Up Down space Control_L Alt_L)
echo "a played game under random keys for $minutes min, reported every $interval s, $(nproc) processors"
start=$(date +%s)
finish=$((start + minutes * 60))
next=$start
while :; do
    now=$(date +%s)
    if [ "$now" -ge "$next" ]; then
        report $((now - start))
        next=$((next + interval))
    fi
    [ "$now" -ge "$finish" ] && break
    # One key, now and then two at once, held from a twentieth of a second to a second and a half.
    first=${keys[RANDOM % ${#keys[@]}]}
    second=
    [ $((RANDOM % 4)) -eq 0 ] && second=${keys[RANDOM % ${#keys[@]}]}
    [ "$second" = "$first" ] && second=
    held="$first $second"
    xdotool keydown $held
    ms=$((RANDOM % 1450 + 50))
    sleep "$((ms / 1000)).$(printf '%03d' $((ms % 1000)))"
    xdotool keyup $held
    held=
    sleep "0.0$((RANDOM % 9 + 1))"
done

closing=$(date +%s.%N)
kill -TERM "$game_pid"
status=0
wait "$game_pid" || status=$?
closed=$(date +%s.%N)
game_pid=
awk -v status="$status" -v t0="$closing" -v t1="$closed" '
    NR == 1 { first = $0; split($0, a, " ") }
    { split($0, b, " "); if (NR == 1 || $3 < tmin) tmin = $3; if ($3 > tmax) tmax = $3
      if (NR == 1 || $4 < fmin) fmin = $4; if ($4 > fmax) fmax = $4; rows[NR] = $0 }
    END {
        n = NR; split(rows[int((n + 1) / 2)], m, " ")
        printf "memory %.1f MiB to %.1f MiB: %+.2f MiB a minute in the first half, %+.2f in the second\n",
            a[2] / 1024, b[2] / 1024, (m[2] - a[2]) / 1024 / ((m[1] - a[1]) / 60 + 1e-9),
            (b[2] - m[2]) / 1024 / ((b[1] - m[1]) / 60 + 1e-9)
        printf "threads %d to %d, descriptors %d to %d\n", tmin, tmax, fmin, fmax
        printf "closed by SIGTERM in %.2f s, exit status %d\n", t1 - t0, status
    }' "$samples"
