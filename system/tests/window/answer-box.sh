#!/usr/bin/env bash
# Plays the user of a message box: waits for the window titled $1 and clicks the button at
# its left ("left") or right ("right") end of the button row, by clicking along the bottom of
# the box from that side until the box goes away. Exits 1 when no box appears or none closes.
set -u
title=$1
side=$2
geometry=
# A loaded machine can take many seconds to map the box.
for _ in $(seq 600); do
    geometry=$(xwininfo -root -tree | grep -F "\"$title\"" | grep -oE '[0-9]+x[0-9]+\+[0-9]+\+[0-9]+' | head -1)
    [ -n "$geometry" ] && break
    sleep 0.1
done
[ -n "$geometry" ] || exit 1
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
exit 1
