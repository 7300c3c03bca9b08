# An X server with a window manager, a D-Bus session and the accessibility bus, for the
# end-to-end tests and the screenshot: a desktop as users have one. start_session exports
# DISPLAY and DBUS_SESSION_BUS_ADDRESS; stop_session ends all.

start_session() {
    SESSION_DIR=$(mktemp -d)
    # Xvfb picks a free display itself and tells its number. Without -noreset it resets when
    # its last client leaves (the probes below are clients), and a window manager connecting
    # during such a reset is thrown out: a desktop without one, now and then.
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$SESSION_DIR/display" \
        >"$SESSION_DIR/xvfb.log" 2>&1 &
    XVFB_PID=$!
    for _ in $(seq 100); do
        [ -s "$SESSION_DIR/display" ] && break
        sleep 0.1
    done
    export DISPLAY=":$(tr -d '[:space:]' <"$SESSION_DIR/display")"
    for _ in $(seq 50); do
        xdpyinfo >/dev/null 2>&1 && break
        sleep 0.1
    done
    eval "$(dbus-launch --sh-syntax)"
    # openbox, as a desktop runs one: it decorates, places and focuses windows, grabs Alt+drag.
    openbox --sm-disable --config-file /etc/xdg/openbox/rc.xml >"$SESSION_DIR/openbox.log" 2>&1 &
    WM_PID=$!
    for _ in $(seq 100); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
        sleep 0.1
    done
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' ||
        echo "session: openbox is not managing the display: $(cat "$SESSION_DIR/openbox.log")" >&2
    export DBUS_SESSION_BUS_PID
    export XDG_RUNTIME_DIR="$SESSION_DIR/runtime"
    mkdir -m 700 -p "$XDG_RUNTIME_DIR"
    export NO_AT_BRIDGE=0 QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
    /usr/libexec/at-spi-bus-launcher --launch-immediately >"$SESSION_DIR/atspi.log" 2>&1 &
    ATSPI_PID=$!
    sleep 0.5
}

stop_session() {
    kill "${ATSPI_PID:-}" "${WM_PID:-}" "${DBUS_SESSION_BUS_PID:-}" "${XVFB_PID:-}" 2>/dev/null || true
    rm -rf "${SESSION_DIR:-/nonexistent}"
    unset ATSPI_PID WM_PID DBUS_SESSION_BUS_PID XVFB_PID SESSION_DIR
}
