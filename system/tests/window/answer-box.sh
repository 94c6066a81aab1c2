#!/usr/bin/env bash
# Plays the user of a message box: waits for the window titled $1 and clicks the button at
# its left ("left") or right ("right") end of the button row, by clicking along the bottom of
# the box from that side until the box goes away. A box mapped but not yet drawn takes no
# click, so the sweep is repeated for up to a minute. Exits 1 when no box appears or none
# closes; a box that never closes is then killed, so the test fails instead of waiting on it
# for ever.
set -u
title=$1
side=$2

find_box() {
    xwininfo -root -tree | grep -F "\"$title\"" | grep -oE '[0-9]+x[0-9]+\+[0-9]+\+[0-9]+' | head -1
}

geometry=
# A loaded machine can take many seconds to map the box.
for _ in $(seq 600); do
    geometry=$(find_box)
    [ -n "$geometry" ] && break
    sleep 0.1
done
[ -n "$geometry" ] || exit 1

deadline=$((SECONDS + 60))
while [ "$SECONDS" -lt "$deadline" ]; do
    geometry=$(find_box)
    [ -n "$geometry" ] || { echo "the box went away" >&2; exit 0; }
    width=${geometry%%x*}
    rest=${geometry#*x}
    height=${rest%%+*}
    rest=${rest#*+}
    left=${rest%%+*}
    top=${rest#*+}
    if [ "$side" = left ]; then
        columns=$(seq 4 6 "$width")
    else
        columns=$(seq $((width - 4)) -6 4)
    fi
    for dx in $columns; do
        for dy in 20 12 28 36; do
            xdotool mousemove $((left + dx)) $((top + height - dy)) click 1
            xwininfo -root -tree | grep -qF "\"$title\"" || { echo "answered at $dx,$dy of ${width}x$height" >&2; exit 0; }
        done
    done
    sleep 0.5
done
echo "the box did not close: killing it" >&2
xdotool search --name "^$title\$" windowkill >/dev/null 2>&1
exit 1
