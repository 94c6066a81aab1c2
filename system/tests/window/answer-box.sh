#!/usr/bin/env bash
# Plays the user of a message box: waits for the window titled $1 and clicks the button at
# its left ("left") or right ("right") end of the button row, by clicking along the bottom of
# the box from that side until the box goes away. A box mapped but not yet drawn takes no
# click, so the sweep is repeated. Gives up after $3 seconds (60 unless given) in all, with
# exit status 1 and a line saying why; the caller then closes a box still up.
set -u
title=$1
side=$2
deadline=$((SECONDS + ${3:-60}))

find_box() {
    xwininfo -root -tree | grep -F "\"$title\"" | grep -oE '[0-9]+x[0-9]+\+[0-9]+\+[0-9]+' | head -1
}

geometry=
# A loaded machine can take many seconds to map the box.
while [ "$SECONDS" -lt "$deadline" ]; do
    geometry=$(find_box)
    [ -n "$geometry" ] && break
    sleep 0.1
done
[ -n "$geometry" ] || { echo "answer-box: no window \"$title\" appeared" >&2; exit 1; }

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
    # Buttons sit about 20 pixels above the box's bottom edge: that row first.
    for dy in 20 12 28 36; do
        for dx in $columns; do
            [ "$SECONDS" -lt "$deadline" ] || break 2
            xdotool mousemove $((left + dx)) $((top + height - dy)) click 1
            xwininfo -root -tree | grep -qF "\"$title\"" || { echo "answered at $dx,$dy of ${width}x$height" >&2; exit 0; }
        done
    done
    sleep 0.5
done
echo "answer-box: the box \"$title\" did not close on a click" >&2
exit 1
