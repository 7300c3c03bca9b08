#!/usr/bin/env bash
# ./scripts/run as a new user meets it, on a fresh minimal root of a Debian release with
# nothing installed but what debootstrap's minbase gives: run by root, it installs what it
# needs, builds and shows the window; run by an ordinary user, it prints one line that
# installs what is missing (su where there is no sudo), and once root has run that line, it
# builds and shows the window. Needs root and an X display; run by ./scripts/test inside its X
# session.
#   check_run.sh RELEASE
set -euo pipefail
release=$1
cd "$(dirname "$0")/../.."
if [ "$(id -u)" -ne 0 ] || [ -z "${DISPLAY:-}" ]; then
    echo "run on $release: skipped (needs root and an X display)"
    exit 77
fi
source scripts/roots.sh
source tests/package/install_check.sh
start=$SECONDS
fresh=$(make_root "$release")
as_user=$(mktemp -d /var/tmp/dciedit-root.XXXXXX)
trap 'remove_root "$fresh"; remove_root "$as_user"' EXIT
# The second root is the first as debootstrap left it.
cp -a "$fresh/." "$as_user/"
copy_source "$fresh"
copy_source "$as_user"

# Root, on a root that has nothing.
run_shows_window "$fresh" root "$release"

# An ordinary user, on a root that has nothing: the line to install with, then the window.
in_root "$as_user" useradd --create-home --shell /bin/bash dev
in_root "$as_user" chown -R dev:dev /src
if in_root "$as_user" setpriv --reuid=dev --regid=dev --init-groups env HOME=/home/dev \
    /bin/sh -c 'cd /src && exec scripts/run' >"$as_user/first.log" 2>&1; then
    cat "$as_user/first.log"; echo "run on $release as a user: started without its packages"; exit 1
fi
line=$(grep -A1 'install them with:' "$as_user/first.log" | tail -1 | sed 's/^ *//')
[ -x "$as_user/usr/bin/sudo" ] || case "$line" in
    "su -c '"*"'") ;;
    *) cat "$as_user/first.log"; echo "run on $release as a user: no su line to install with"; exit 1 ;;
esac
# What su would run, run by root.
in_root "$as_user" /bin/sh -c "exec sh -c ${line#su -c }" >"$as_user/install.log" 2>&1 ||
    { tail -20 "$as_user/install.log"; echo "run on $release: the line given failed: $line"; exit 1; }
run_shows_window "$as_user" dev "$release"
echo "run on $release: done in $((SECONDS - start)) s"
