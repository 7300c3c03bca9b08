#!/usr/bin/env bash
# Builds the Debian package and checks it as Debian and a desktop would: lintian finds no
# error, mandoc no warning in the manual page, its dependencies tie it to no one Qt release, the AppStream metainfo and the launcher
# validate, and (as root, on an X display) on a fresh root of this machine's Debian release the
# package installs with apt-get, the installed program shows its window with its pictures, and
# the package removes cleanly. Run by ./scripts/test inside its X session.
set -euo pipefail
cd "$(dirname "$0")/../.."
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

deb=$(cd "$work" && "$OLDPWD/scripts/package" | tail -1)
echo "package: $(basename "$deb")"
lintian --fail-on error "$deb"
# Its dependencies, from the libraries it links, name no one release of Qt's private ABI.
depends=$(dpkg-deb -f "$deb" Depends)
echo "package: depends on $depends"
if grep -q -- '-abi' <<<"$depends"; then
    echo "package: tied to one Qt release: $depends"; exit 1
fi

dpkg-deb -x "$deb" "$work/tree"
metainfo=$(ls "$work"/tree/usr/share/metainfo/*.metainfo.xml)
launcher=$(ls "$work"/tree/usr/share/applications/*.desktop)
appstreamcli validate --no-net "$metainfo"
# The manual page as a packager's lint reads it: dated, no warning.
zcat "$work"/tree/usr/share/man/man1/dciedit.1.gz | mandoc -Tlint -W warning
desktop-file-validate "$launcher"
# The metainfo names the launcher the package installs.
grep -q "<launchable type=\"desktop-id\">$(basename "$launcher")</launchable>" "$metainfo"

if [ "$(id -u)" -ne 0 ] || [ -z "${DISPLAY:-}" ]; then
    echo "package: install, start and remove skipped (needs root and an X display)"
    exit 0
fi
source scripts/roots.sh
source tests/package/install_check.sh
check_installs_and_runs "$(. /etc/os-release && echo "$VERSION_CODENAME")" "$deb"
