#!/usr/bin/env bash
# Runs ctest REPEAT times in a row, each time in a new test session (scripts/session.sh), and
# counts the runs that failed. As root it runs in a PID namespace of its own: what the suite
# starts sees no process of the machine's but the suite's own (so nothing it starts can find,
# replace or kill a user's screen reader, input method or window manager), and nothing it
# started outlives it, since a namespace's processes end with it.
#   scripts/suite.sh REPEAT CTEST_ARG...
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "$(id -u)" -eq 0 ] && [ -z "${DCIEDIT_SUITE_NAMESPACE:-}" ]; then
    # The namespace's first process is a shell that waits for this script: ibus-daemon takes a
    # parent of process number 1 for a parent that died, and ends.
    source scripts/roots.sh
    exec unshare --pid --mount-proc --propagation "$(mount_propagation)" --kill-child -- \
        /bin/sh -c 'DCIEDIT_SUITE_NAMESPACE=1 "$@"; exit $?' sh "$0" "$@"
fi
repeat=$1
shift
source scripts/session.sh
trap stop_session EXIT
failed=0
for run in $(seq "$repeat"); do
    start_session
    start=$SECONDS
    if ctest "$@"; then result=passed; else result=FAILED; failed=$((failed + 1)); fi
    stop_session
    [ "$repeat" -gt 1 ] && echo "test: run $run of $repeat $result in $((SECONDS - start)) s"
done
[ "$repeat" -gt 1 ] && echo "test: $failed of $repeat runs failed"
[ "$failed" -eq 0 ]
