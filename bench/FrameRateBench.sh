#!/usr/bin/env bash
# Frames a second as a player without a GPU gets them: the game on a virtual display (Xvfb, so
# Mesa's llvmpipe draws), played by synthetic keys (xdotool) through the main menu, a new game
# on the home planet (walking, then standing) and a flight of the spacetruck in space, each
# measured for some seconds after a warm-up. Once with the game pinned to two cores
# (taskset -c 0,1, holding /tmp/cores01.lock as every measurement on those cores does), once
# on all of them. The figures come from the game's own "Frame time:" lines (one a second): the
# median frames a second, the longest frame, the share of seconds whose longest frame is under
# 25 ms, the median CPU a frame and cores. A row passes at a median of 58 frames a second or
# more with 95 % of its seconds under 25 ms. Then the start-up rows of bench/StartupBench.sh
# (first menu frame against a bare SDL window), which needs a build with -DKIV_BENCH=ON.
#
#     bench/FrameRateBench.sh [build folder, default build] [seconds, default 20]
#
# The menu and the walk go by time. The flight is steered by the game's state file
# (RELPRST_STATE_FILE, game/StateProbe.h): bench/FlightPilot.py walks the settler to the
# spacetruck, gets in, climbs out of every planet's pull on a way clear of the asteroid belts
# (each game's world is new) and holds the truck still in space through the stretch, and says
# what share of it the truck spent in the air and how often it came down; a flight that is not
# one (the walk fell short, the truck came down) says so instead of passing as a flight.
# Each stretch ends with a screenshot of the display; FRAMERATEBENCH_KEEP=1 keeps them, and the
# game's output of each run, and says where.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
seconds=${2:-20}
warmup=4          # seconds before each measured stretch: start-up, layout, the camera settling
for tool in xdotool taskset flock Xvfb python3; do
    command -v "$tool" >/dev/null || { echo "FrameRateBench: $tool is missing (scripts/install-deps)" >&2; exit 1; }
done
[ -x "$build/bin/RELPRST" ] || { echo "FrameRateBench: no $build/bin/RELPRST" >&2; exit 1; }

work=$(mktemp -d)
xvfb_pid=
game_pid=
cleanup()
{
    [ -n "$game_pid" ] && kill "$game_pid" 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    [ -n "${FRAMERATEBENCH_KEEP:-}" ] && echo "kept $work" >&2 || rm -rf "$work"
}
trap cleanup EXIT

# shellcheck source=bench/VirtualDisplay.sh
. "$root/bench/VirtualDisplay.sh"
start_virtual_display 1024x768 || { echo "FrameRateBench: no virtual display could be started" >&2; exit 1; }

lines()
{
    wc -l <"$1"
}

# Waits until the file has the text or the time (seconds) is up; false then.
wait_for()
{
    local file=$1 text=$2 limit=$3 waited=0
    until grep -qF "$text" "$file"; do
        kill -0 "$game_pid" 2>/dev/null || return 1
        sleep 0.2
        waited=$((waited + 1))
        [ "$waited" -lt $((limit * 5)) ] || return 1
    done
}

# Presses the keys into the game's window, or holds one for the seconds given.
press()
{
    xdotool windowfocus --sync "$window" key --delay 100 "$@"
}
hold()
{
    xdotool windowfocus --sync "$window" keydown "$1" sleep "$2" keyup "$1"
}

# One game, started through the command given (the pinning), played from its menu into a
# flight; each stretch's frame-time lines go to $folder/<stretch>.lines.
play()
{
    local name=$1
    shift
    local folder="$work/$name"
    mkdir -p "$folder/bin" "$folder/data" "$folder/user/PrairieSettler"
    printf 'Bench' >"$folder/user/PrairieSettler/profile.txt"
    for entry in "$build/data"/*; do
        ln -s "$entry" "$folder/data/$(basename "$entry")"
    done
    local err="$folder/stderr"
    : >"$err"
    (cd "$folder/bin" && XDG_DATA_HOME="$folder/user" RELPRST_STATE_FILE="$folder/state.txt" \
        exec "$@" "$build/bin/RELPRST" 2>"$err" >/dev/null 9>&-) &
    game_pid=$!
    wait_for "$err" "Frame time:" 60 || { echo "FrameRateBench: the game did not start ($name)" >&2; cat "$err" >&2; exit 1; }
    window=$(xdotool search --sync --name "Relentless Prairie Settler" | head -n 1)

    # measure <stretch>: the lines of the coming seconds, after the warm-up.
    measure()
    {
        sleep "$warmup"
        local from
        from=$(lines "$err")
        sleep "$seconds"
        tail -n +"$((from + 1))" "$err" | grep "Frame time:" >"$folder/$1.lines" || true
        import -window root "$folder/$1.png" 2>/dev/null || true
    }

    measure menu
    press Return  # Play, the menu's focused button
    # Walking: right and back again, so the scenery passes as it does in play.
    sleep "$warmup"
    local from
    from=$(lines "$err")
    hold Right "$(awk -v s="$seconds" 'BEGIN { print s / 4 }')"
    hold Left "$(awk -v s="$seconds" 'BEGIN { print s / 4 }')"
    sleep "$(awk -v s="$seconds" 'BEGIN { print s / 2 }')"
    tail -n +"$((from + 1))" "$err" | grep "Frame time:" >"$folder/play.lines" || true
    import -window root "$folder/play.png" 2>/dev/null || true

    # To the spacetruck, in, and up into space, where the pilot holds it through the stretch.
    python3 "$root/bench/FlightPilot.py" "$folder/state.txt" "$window" board ||
        echo "FrameRateBench: the settler did not get into the spacetruck ($name)" >&2
    python3 "$root/bench/FlightPilot.py" "$folder/state.txt" "$window" fly $((warmup + seconds + 1)) \
        >"$folder/flight.pilot" &
    local pilot=$!
    measure flight
    wait "$pilot" || true
    kill "$game_pid"
    wait "$game_pid" 2>/dev/null || true
    game_pid=
}

# One row of the table from a stretch's lines: "Frame time: 60 frames in 1.00 s, 16.67 ms a
# frame (longest 18.20 ms), CPU 4.31 ms a frame (0.26 cores)".
row()
{
    local name=$1 stretch=$2 file="$work/$1/$2.lines"
    awk -v name="$name" -v stretch="$stretch" '
        function median(a, n,    i, j, t) {
            for (i = 2; i <= n; ++i) { t = a[i]; for (j = i - 1; j > 0 && a[j] > t; --j) a[j + 1] = a[j]; a[j + 1] = t }
            return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
        }
        match($0, /Frame time: [0-9]+ frames in [0-9.]+ s, [0-9.]+ ms a frame \(longest [0-9.]+ ms\), CPU [0-9.]+ ms a frame \([0-9.]+ cores\)/) {
            line = substr($0, RSTART, RLENGTH); gsub(/[(),]/, " ", line); split(line, w, " ")
            ++n; fps[n] = w[3] / w[6]; cpu[n] = w[16]; cores[n] = w[20]
            if (w[13] > longest) longest = w[13]
            if (w[13] < 25.0) ++under
        }
        END {
            if (n == 0) { printf "%-8s %-7s no frame-time lines\n", stretch, name; exit }
            f = median(fps, n); share = 100.0 * under / n
            printf "%-8s %-7s %9.1f %11.1f %8.0f %% %9.2f %6.2f %6d  %s\n", stretch, name, f, longest, share,
                   median(cpu, n), median(cores, n), n, (f >= 58.0 && share >= 95.0) ? "pass" : "FAIL"
        }' "$file"
}

echo "RELPRST at 1024x768 on Mesa llvmpipe (Xvfb), ${seconds} s a stretch after ${warmup} s, $(nproc) processors, load $(cut -d' ' -f1-3 /proc/loadavg)"
# The lock is held by this shell for the pinned run only (the game does not inherit it).
exec 9>/tmp/cores01.lock
flock 9
play "0,1" taskset -c 0,1
flock -u 9
exec 9>&-
play "all"
echo
echo "where    on       frames/s  longest ms   <25 ms  CPU ms/f  cores   secs  58/s, 95 % <25 ms"
for stretch in menu play flight; do
    row "0,1" "$stretch"
    row "all" "$stretch"
done
for name in "0,1" "all"; do
    echo "flight on $name: $(cat "$work/$name/flight.pilot" 2>/dev/null || echo 'no pilot report')"
done
echo
"$root/bench/StartupBench.sh" "$build"
