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
others=$(pgrep -u "$(id -u)" -x orca || true)
# The user's Orca, with its debug output on a terminal (which it writes line by line) so that
# its start can be seen; no synthesizer, so it speaks into that output only.
SPEECHD_CMD=/bin/false script -qfec "orca --debug-file=/dev/tty" "$desktop/orca.log" \
    >/dev/null 2>&1 </dev/null &
orca_terminal=$!

finish() {
    kill ${orca:-} "$orca_terminal" "$ibus" "$atspi" "$DBUS_SESSION_BUS_PID" 2>/dev/null || true
    stop_display
}
trap finish EXIT
fail() {
    echo "beside a user's desktop: $*" >&2
    exit 1
}

# The desktop is up once Orca has spoken and ibus answers.
for _ in $(seq 600); do
    grep -q "SPEECH OUTPUT: 'Screen reader on.'" "$desktop/orca.log" 2>/dev/null &&
        address=$(ibus address 2>/dev/null) && [ "$address" != "(null)" ] && break
    sleep 0.1
done
# (Beside any Orca this user already runs.)
orca=$(pgrep -u "$(id -u)" -x orca | grep -vxF "${others:-none}" | head -1) ||
    fail "the user's Orca did not start"
grep -q "SPEECH OUTPUT: 'Screen reader on.'" "$desktop/orca.log" || fail "the user's Orca did not speak"
[ -n "${address:-}" ] && [ "$address" != "(null)" ] || fail "the user's ibus did not start"
# A process is the same one when its start time is: its number alone may be reused.
started() { cut -d' ' -f22 "/proc/$1/stat" 2>/dev/null; }
orca_start=$(started "$orca")
ibus_start=$(started "$ibus")
snapshot() { (cd "$HOME" && find . -printf '%p %y %s %m %T@\n' | LC_ALL=C sort); }
before=$(snapshot)

status=0
"$@" || status=$?

[ "$(started "$orca")" = "$orca_start" ] || fail "the user's Orca was ended"
[ "$(started "$ibus")" = "$ibus_start" ] || fail "the user's ibus-daemon was ended"
[ "$(ibus address 2>/dev/null)" = "$address" ] || fail "the user's ibus moved from $address"
changes=$(diff <(echo "$before") <(snapshot)) || fail "the user's home changed:
$changes"
echo "beside a user's desktop: the user's Orca ($orca), ibus-daemon ($ibus) and home untouched"
exit "$status"
