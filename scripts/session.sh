# An X server with a window manager, a D-Bus session and the accessibility bus, for the
# end-to-end tests and the screenshot: a desktop as users have one. start_session exports
# DISPLAY and DBUS_SESSION_BUS_ADDRESS; stop_session ends all. start_display and
# start_window_manager make a further display with a window manager of its own, for the tests
# that run under every desktop's window manager; stop_display ends it.

# A new Xvfb; exports DISPLAY and sets XVFB_PID and DISPLAY_DIR.
start_display() {
    DISPLAY_DIR=$(mktemp -d)
    # Xvfb picks a free display itself and tells its number. Without -noreset it resets when
    # its last client leaves (the probes below are clients), and a window manager connecting
    # during such a reset is thrown out: a desktop without one, now and then.
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$DISPLAY_DIR/display" \
        >"$DISPLAY_DIR/xvfb.log" 2>&1 &
    XVFB_PID=$!
    for _ in $(seq 100); do
        [ -s "$DISPLAY_DIR/display" ] && break
        sleep 0.1
    done
    export DISPLAY=":$(tr -d '[:space:]' <"$DISPLAY_DIR/display")"
    for _ in $(seq 50); do
        xdpyinfo >/dev/null 2>&1 && break
        sleep 0.1
    done
}

# Starts a window manager on $DISPLAY as a desktop runs it, and waits until it manages the
# display; sets WM_PID. One that does not come up is an error: tests under it would prove
# nothing.
start_window_manager() {
    local name=$1 log="$DISPLAY_DIR/$1.log"
    case "$name" in
    openbox) openbox --sm-disable --config-file /etc/xdg/openbox/rc.xml >"$log" 2>&1 & ;;
    # None with --replace: the display is the session's own and has no other to replace.
    mutter) mutter --x11 --sm-disable >"$log" 2>&1 & ;;
    kwin_x11) QT_QPA_PLATFORM=xcb kwin_x11 >"$log" 2>&1 & ;;
    xfwm4) xfwm4 --sm-client-disable --compositor=off >"$log" 2>&1 & ;;
    i3)
        # Tiling, the main window tiled; floating windows move by Alt+drag.
        printf '%s\n' '# i3 config file (v4)' 'floating_modifier Mod1' >"$DISPLAY_DIR/i3.config"
        i3 -c "$DISPLAY_DIR/i3.config" >"$log" 2>&1 &
        ;;
    icewm) icewm >"$log" 2>&1 & ;;
    fluxbox)
        # Debian's defaults (Alt+drag moves a window), with no ~/.fluxbox written.
        printf '%s\n' 'session.keyFile: /etc/X11/fluxbox/keys' \
            'session.menuFile: /etc/X11/fluxbox/fluxbox-menu' >"$DISPLAY_DIR/fluxbox.init"
        fluxbox -rc "$DISPLAY_DIR/fluxbox.init" >"$log" 2>&1 &
        ;;
    weston)
        # A Wayland compositor in a window on this display, with XWayland: the X clients then
        # run on XWayland's display, managed by weston's own X window manager.
        weston --backend=x11-backend.so --xwayland --socket="wayland-dciedit-$$" \
            --width=1280 --height=1000 --idle-time=0 >"$log" 2>&1 &
        WM_PID=$!
        local xwayland=""
        for _ in $(seq 150); do
            xwayland=$(grep -o 'xserver listening on display :[0-9]*' "$log" | grep -o ':[0-9]*$') && break
            kill -0 "$WM_PID" 2>/dev/null || break
            sleep 0.1
        done
        [ -n "$xwayland" ] || { echo "session: weston started no XWayland: $(cat "$log")" >&2; return 1; }
        export DISPLAY=$xwayland
        ;;
    sway)
        # sway, nested in this display, with XWayland: the X clients run on XWayland's display.
        # sway will not run as root, so root runs it as nobody, and nobody lets root's clients
        # in. Its XWayland's display number comes from a program it starts.
        local home="$DISPLAY_DIR/sway" as_user=()
        mkdir -m 700 "$home"
        printf '%s\n' 'xwayland enable' 'floating_modifier Mod1 normal' \
            "exec sh -c 'xhost +si:localuser:root >/dev/null; echo \$DISPLAY >$home/display'" \
            >"$home/config"
        if [ "$(id -u)" -eq 0 ]; then
            chmod o+x "$DISPLAY_DIR"
            chown -R nobody:nogroup "$home"
            as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
        fi
        "${as_user[@]}" env -i HOME="$home" PATH=/usr/bin:/bin DISPLAY="$DISPLAY" \
            XDG_RUNTIME_DIR="$home" WLR_BACKENDS=x11 WLR_RENDERER=pixman \
            WLR_LIBINPUT_NO_DEVICES=1 sway -c "$home/config" >"$log" 2>&1 &
        WM_PID=$!
        for _ in $(seq 150); do
            [ -s "$home/display" ] && break
            kill -0 "$WM_PID" 2>/dev/null || break
            sleep 0.1
        done
        [ -s "$home/display" ] || { echo "session: sway started no XWayland: $(cat "$log")" >&2; return 1; }
        export DISPLAY=$(cat "$home/display")
        ;;
    *) echo "session: no window manager called $name" >&2; return 1 ;;
    esac
    WM_PID=$!
    for _ in $(seq 150); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && return 0
        kill -0 "$WM_PID" 2>/dev/null || break
        sleep 0.1
    done
    echo "session: $name is not managing $DISPLAY: $(cat "$log")" >&2
    return 1
}

stop_display() {
    if [ -n "${WM_PID:-}" ]; then
        kill "$WM_PID" 2>/dev/null || true
        # Some window managers deadlock in their own handler of the signal (fluxbox, now and
        # then): a few seconds, then they are killed outright.
        for _ in $(seq 50); do
            kill -0 "$WM_PID" 2>/dev/null || break
            sleep 0.1
        done
        kill -KILL "$WM_PID" 2>/dev/null || true
        wait "$WM_PID" 2>/dev/null || true
    fi
    kill "${XVFB_PID:-}" 2>/dev/null || true
    rm -rf "${DISPLAY_DIR:-/nonexistent}"
    unset WM_PID XVFB_PID DISPLAY_DIR
}

start_session() {
    # Nothing of the desktop the suite may be started from reaches it: not its Wayland
    # compositor, session manager, accessibility bus or input method, nor its settings.
    unset WAYLAND_DISPLAY SESSION_MANAGER AT_SPI_BUS_ADDRESS IBUS_ADDRESS QT_IM_MODULE \
        GTK_IM_MODULE XMODIFIERS
    start_display
    # The session's own home and configuration, as a desktop user has them, apart from this
    # account's: no setting, cache or kept copy of the suite's lands in the user's.
    SESSION_OUTER_HOME=$HOME
    export HOME="$DISPLAY_DIR/home"
    export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share" \
        XDG_STATE_HOME="$HOME/.local/state" XDG_CACHE_HOME="$HOME/.cache" GSETTINGS_BACKEND=keyfile
    mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_STATE_HOME" "$XDG_CACHE_HOME"
    eval "$(dbus-launch --sh-syntax)"
    export DBUS_SESSION_BUS_PID
    # openbox, as a desktop runs one: it decorates, places and focuses windows, grabs Alt+drag.
    start_window_manager openbox || true
    export XDG_RUNTIME_DIR="$DISPLAY_DIR/runtime"
    mkdir -m 700 -p "$XDG_RUNTIME_DIR"
    export NO_AT_BRIDGE=0 QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
    /usr/libexec/at-spi-bus-launcher --launch-immediately >"$DISPLAY_DIR/atspi.log" 2>&1 &
    ATSPI_PID=$!
    start_input_method
    sleep 0.5
}

# ibus with the anthy engine in hiragana, as a Japanese user has it, for the programs told to
# use it (QT_IM_MODULE=ibus), which find it by the address file it leaves in the session's
# configuration; IBUS_ADDRESS is exported for the ibus command. Its engines are Python programs
# of Debian's own python3; its settings, like every GLib program's here, a key file of the
# session's own.
start_input_method() {
    mkdir -p "$XDG_CONFIG_HOME/glib-2.0/settings"
    printf '%s\n' '[org/freedesktop/ibus/engine/anthy/common]' 'input-mode=0' \
        >"$XDG_CONFIG_HOME/glib-2.0/settings/keyfile"
    PATH="/usr/bin:$PATH" ibus-daemon --panel=disable >"$DISPLAY_DIR/ibus.log" 2>&1 &
    # Exported for the tests that hold the input method back a moment, as a busy machine does.
    export IBUS_PID=$!
    local address=""
    for _ in $(seq 100); do
        address=$(ibus address 2>/dev/null) && [ "$address" != "(null)" ] && break
        address=""
        sleep 0.1
    done
    # The engine starts when it is first chosen, and may not be ready to be chosen at once.
    for _ in $(seq 100); do
        # (ibus engine exits with 1 also when it has set the engine.)
        [ -n "$address" ] && { IBUS_ADDRESS=$address ibus engine anthy >/dev/null 2>&1 || true; } &&
            [ "$(IBUS_ADDRESS=$address ibus engine 2>/dev/null)" = anthy ] && break
        sleep 0.1
    done
    if [ -n "$address" ] && [ "$(IBUS_ADDRESS=$address ibus engine)" = anthy ]; then
        export IBUS_ADDRESS=$address
    else
        echo "session: ibus did not start: $(cat "$DISPLAY_DIR/ibus.log")" >&2
    fi
    start_fcitx
}

# fcitx5 with pinyin beside it, as a Chinese user has it, for the programs told to use it
# (QT_IM_MODULE=fcitx); its own ibus front end is left off, so that the two do not meet.
start_fcitx() {
    mkdir -p "$XDG_CONFIG_HOME/fcitx5"
    printf '%s\n' '[Groups/0]' 'Name=Default' 'Default Layout=us' 'DefaultIM=pinyin' '' \
        '[Groups/0/Items/0]' 'Name=keyboard-us' 'Layout=' '' '[Groups/0/Items/1]' \
        'Name=pinyin' 'Layout=' '' '[GroupOrder]' '0=Default' >"$XDG_CONFIG_HOME/fcitx5/profile"
    fcitx5 --disable=ibusfrontend,fcitx4frontend,wayland,waylandim,kimpanel,notificationitem \
        >"$DISPLAY_DIR/fcitx5.log" 2>&1 &
    # Exported, as ibus's is, for the tests that hold it back a moment.
    export FCITX_PID=$!
    # Asked of the bus, not of fcitx5-remote: a question to fcitx5 before it has its name
    # would have the bus start another one, which takes the name from this one.
    for _ in $(seq 100); do
        dbus-send --session --print-reply --dest=org.freedesktop.DBus / \
            org.freedesktop.DBus.NameHasOwner string:org.fcitx.Fcitx5 2>/dev/null |
            grep -q "boolean true" && return 0
        sleep 0.1
    done
    echo "session: fcitx5 did not start: $(cat "$DISPLAY_DIR/fcitx5.log")" >&2
    unset FCITX_PID
}

stop_session() {
    kill "${FCITX_PID:-}" "${IBUS_PID:-}" "${ATSPI_PID:-}" "${DBUS_SESSION_BUS_PID:-}" 2>/dev/null || true
    stop_display
    [ -n "${SESSION_OUTER_HOME:-}" ] && export HOME=$SESSION_OUTER_HOME
    unset FCITX_PID IBUS_PID IBUS_ADDRESS ATSPI_PID DBUS_SESSION_BUS_PID XDG_RUNTIME_DIR XDG_CONFIG_HOME \
        XDG_DATA_HOME XDG_STATE_HOME XDG_CACHE_HOME GSETTINGS_BACKEND SESSION_OUTER_HOME
}
