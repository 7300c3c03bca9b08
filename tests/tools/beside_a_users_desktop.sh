#!/usr/bin/env bash
# Runs a command (the test suite) from inside a desktop session of the same user, as a
# developer runs it from their terminal: the command inherits the session's display, D-Bus
# session and runtime folder, and a home with the user's settings in it, while Orca reads and
# ibus composes there. Afterwards the user's Orca and ibus-daemon must be the same processes as
# before, ibus must still answer at its address, and nothing in the home may have changed: the
# suite starts and ends only its own processes and writes none of the user's settings.
# Passes on the command's status, or fails where the command touched the desktop.
#   beside_a_users_desktop.sh COMMAND...
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
source "$here/scripts/session.sh"

start_display
desktop=$DISPLAY_DIR
export HOME="$desktop/home" XDG_RUNTIME_DIR="$desktop/runtime"
mkdir -p "$HOME" && mkdir -m 700 "$XDG_RUNTIME_DIR"
unset XDG_CONFIG_HOME XDG_DATA_HOME XDG_STATE_HOME XDG_CACHE_HOME GSETTINGS_BACKEND IBUS_ADDRESS \
    WAYLAND_DISPLAY
eval "$(dbus-launch --sh-syntax)"
/usr/libexec/at-spi-bus-launcher --launch-immediately >"$desktop/atspi.log" 2>&1 &
atspi=$!
ibus-daemon --panel=disable >"$desktop/ibus.log" 2>&1 &
ibus=$!
# The user's Orca: the one the user runs already, where they do (Orca runs once a user: a
# second would not start), else one started here, with its debug output on a terminal (which
# it writes line by line) so that its start can be seen, and no synthesizer, so that it speaks
# into that output only. An Orca in another PID namespace is a test run's own, and one marked
# as a stand-in's (with the number of the stand-in that started it) is this or another such
# run's: neither is the user's. Beside another run's stand-in no Orca can start (Orca runs once
# a user), and the user's Orca is then not watched.
own_namespace=$(readlink /proc/self/ns/pid)
# orcas user|stand-in|mine: the user's Orcas, every stand-in's, or this stand-in's own.
orcas() {
    local pid mark
    for pid in $(pgrep -u "$(id -u)" -x orca); do
        [ "$(readlink "/proc/$pid/ns/pid")" = "$own_namespace" ] || continue
        mark=$(tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | sed -n 's/^DCIEDIT_STAND_IN=//p')
        case "$1:$mark" in
        user:) echo "$pid" ;;
        stand-in:?*) echo "$pid" ;;
        "mine:$$") echo "$pid" ;;
        esac
    done
    return 0
}
orca=$(orcas user | head -1)
if [ -z "$orca" ] && [ -z "$(orcas stand-in)" ]; then
    DCIEDIT_STAND_IN=$$ SPEECHD_CMD=/bin/false \
        script -qfec "orca --debug-file=/dev/tty" "$desktop/orca.log" >/dev/null 2>&1 </dev/null &
    orca_terminal=$!
elif [ -z "$orca" ]; then
    echo "beside a user's desktop: another test run's stand-in Orca runs; no Orca is watched"
fi

finish() {
    [ -z "${orca_terminal:-}" ] || kill ${orca:-} "$orca_terminal" 2>/dev/null || true
    kill "$ibus" "$atspi" "$DBUS_SESSION_BUS_PID" 2>/dev/null || true
    stop_display
}
trap finish EXIT
fail() {
    echo "beside a user's desktop: $*" >&2
    exit 1
}

# The desktop is up once Orca has spoken and ibus answers (a busy machine takes its time).
for _ in $(seq 3000); do
    { [ -z "${orca_terminal:-}" ] || grep -q "SPEECH OUTPUT: 'Screen reader on.'" "$desktop/orca.log" 2>/dev/null; } &&
        address=$(ibus address 2>/dev/null) && [ "$address" != "(null)" ] && break
    [ -z "${orca_terminal:-}" ] || kill -0 "$orca_terminal" 2>/dev/null || break
    sleep 0.1
done
if [ -n "${orca_terminal:-}" ]; then
    grep -q "SPEECH OUTPUT: 'Screen reader on.'" "$desktop/orca.log" ||
        fail "the user's Orca did not start: $(tail -3 "$desktop/orca.log" 2>/dev/null)"
    orca=$(orcas mine)
    [ -n "$orca" ] || fail "the user's Orca is not found"
fi
[ -n "${address:-}" ] && [ "$address" != "(null)" ] || fail "the user's ibus did not start"
# A process is the same one when its start time is: its number alone may be reused.
started() { cut -d' ' -f22 "/proc/$1/stat" 2>/dev/null; }
orca_start=$([ -z "$orca" ] || started "$orca")
ibus_start=$(started "$ibus")
snapshot() { (cd "$HOME" && find . -printf '%p %y %s %m %T@\n' | LC_ALL=C sort); }
before=$(snapshot)

status=0
"$@" || status=$?

[ -z "$orca" ] || [ "$(started "$orca")" = "$orca_start" ] || fail "the user's Orca was ended"
[ "$(started "$ibus")" = "$ibus_start" ] || fail "the user's ibus-daemon was ended"
[ "$(ibus address 2>/dev/null)" = "$address" ] || fail "the user's ibus moved from $address"
changes=$(diff <(echo "$before") <(snapshot)) || fail "the user's home changed:
$changes"
echo "beside a user's desktop: the user's Orca (${orca:-none}), ibus-daemon ($ibus) and home untouched"
exit "$status"
