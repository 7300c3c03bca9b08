#!/usr/bin/env bash
# Started where there is nowhere to show the window, the program says so in one line and ends
# with a non-zero code, without Qt's advice to reinstall it.
#   no_display.sh DCIEDIT
set -uo pipefail
program=$1
failed=0
check() {  # expected line, then the environment to start in
    local expected=$1 out code
    shift
    out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$@" timeout 20 "$program" 2>&1)
    code=$?
    if [ "$code" -eq 0 ] || [ "$code" -ge 124 ] || [ "$out" != "$expected" ]; then
        echo "FAIL ($*): exit $code, said: $out"
        failed=1
    fi
}
check "dciedit: no display to show the window on (DISPLAY and WAYLAND_DISPLAY are unset)"
# A display number that no server answers (the socket folder has none under it).
check "dciedit: cannot open the X display :4095" DISPLAY=:4095
if ! ls /usr/lib/*/qt6/plugins/platforms/libqwayland*.so >/dev/null 2>&1; then
    check "dciedit: no X display to show the window on (DISPLAY is unset), and Qt's Wayland support (qt6-wayland) is not installed" \
        WAYLAND_DISPLAY=wayland-0
fi
[ "$failed" -eq 0 ] && echo "no display: each case said so and failed"
exit "$failed"
