#!/usr/bin/env bash
# Runs a command on an X display of its own under the named window manager, beside the D-Bus
# session and the accessibility bus of the test session: the desktop tests under each desktop's
# window manager. A window manager that does not come up fails the run.
#   under_window_manager.sh WM COMMAND...
set -euo pipefail
[ -n "${DISPLAY:-}" ] || { echo "no X display: run through ./scripts/test, which starts one"; exit 77; }
source "$(dirname "$0")/../../scripts/session.sh"
wm=$1
shift
start_display
trap stop_display EXIT
start_window_manager "$wm"
DCIEDIT_WINDOW_MANAGER=$wm "$@"
