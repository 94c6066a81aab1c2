# Sourced by the bench scripts: starts a virtual display (Xvfb, so Mesa's llvmpipe draws) of
# the given size on the first free number of 150 to 199, or on the one number given, and
# exports DISPLAY and the settings a headless game run needs; xvfb_pid is the server's, for
# the caller's clean-up. False when none could be started.
#
#     start_virtual_display 1024x768 [number]
start_virtual_display()
{
    local size=$1 display
    for display in ${2:-$(seq 150 199)}; do
        [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ] && continue
        Xvfb ":$display" -screen 0 "${size}x24" -nolisten tcp >/dev/null 2>&1 &
        xvfb_pid=$!
        for _ in $(seq 50); do
            [ -e "/tmp/.X11-unix/X$display" ] && break
            sleep 0.1
        done
        if kill -0 "$xvfb_pid" 2>/dev/null; then
            export DISPLAY=":$display" ALSOFT_DRIVERS=null KIV_NO_MESSAGE_BOX=1
            return 0
        fi
        xvfb_pid=
    done
    return 1
}
