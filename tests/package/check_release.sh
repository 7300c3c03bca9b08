#!/usr/bin/env bash
# The same source on another Debian release, in a fresh root of it made with debootstrap:
# ./scripts/run there installs what it needs and shows the window; the source builds without
# warnings (they are errors), passes the unit and widget tests, and its package,
# built there, installs, starts and removes on a second fresh root of that release. Needs root
# and an X display; run by ./scripts/test inside its X session.
#   check_release.sh RELEASE
set -euo pipefail
release=$1
cd "$(dirname "$0")/../.."
if [ "$(id -u)" -ne 0 ] || [ -z "${DISPLAY:-}" ]; then
    echo "release $release: skipped (needs root and an X display)"
    exit 77
fi
source scripts/roots.sh
source tests/package/install_check.sh
work=$(mktemp -d)
root=$(make_root "$release")
trap 'remove_root "$root"; rm -rf "$work"' EXIT
start=$SECONDS

copy_source "$root"
# ./scripts/run on the fresh root, as root: it installs what it needs, builds, shows the window.
run_shows_window "$root" root "$release"
in_root "$root" /bin/bash -c '
    set -euo pipefail
    cd /src
    source scripts/packages.sh
    ensure_packages "${UNIT_TEST_PACKAGES[@]}" >/tmp/install.log 2>&1 || { cat /tmp/install.log; exit 1; }
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DDCIEDIT_WERROR=ON \
          -DDCIEDIT_TESTS=ON >/dev/null
    cmake --build build -j "$(nproc)" >/tmp/build.log 2>&1 || { grep -B2 -A8 -E "error|warning" /tmp/build.log; exit 1; }
    ctest --test-dir build --output-on-failure --no-tests=error -R "^(unit|WindowTest|CommandTest|FileCommandTest|StatusTest|no_display)\$"
' || { echo "release $release: the build or its tests failed"; exit 1; }
echo "release $release: built with warnings as errors, unit and widget tests passed ($((SECONDS - start)) s)"

deb=$(in_root "$root" /bin/sh -c 'cd /src && scripts/package' 2>"$work/package.log" | tail -1) ||
    { cat "$work/package.log"; exit 1; }
cp "$root/src/$(basename "$deb")" "$work/"
echo "release $release: package $(basename "$deb"), depends on $(dpkg-deb -f "$work/$(basename "$deb")" Depends)"
check_installs_and_runs "$release" "$work/$(basename "$deb")"
echo "release $release: done in $((SECONDS - start)) s"
