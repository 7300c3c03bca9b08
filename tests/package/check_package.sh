#!/usr/bin/env bash
# Builds the Debian package and checks it as Debian and a desktop would: lintian finds no
# error, the AppStream metainfo and the launcher validate, and (as root, on an X display) the
# package installs with apt-get, the installed program shows its window, and the package
# removes cleanly. Run by ./scripts/test inside its X session.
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
desktop-file-validate "$launcher"
# The metainfo names the launcher the package installs.
grep -q "<launchable type=\"desktop-id\">$(basename "$launcher")</launchable>" "$metainfo"

if [ "$(id -u)" -ne 0 ] || [ -z "${DISPLAY:-}" ]; then
    echo "package: install, start and remove skipped (needs root and an X display)"
    exit 0
fi
if dpkg-query -W -f='${Status}' dciedit 2>/dev/null | grep -q "install ok installed"; then
    echo "package: dciedit is installed on this machine already; install and remove skipped"
    exit 0
fi
export DEBIAN_FRONTEND=noninteractive
apt-get install -y --no-install-recommends "$deb" >"$work/install.log" 2>&1 ||
    { cat "$work/install.log"; exit 1; }
trap 'apt-get purge -y dciedit >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
for file in /usr/bin/dciedit "/usr/share/applications/$(basename "$launcher")" \
            "/usr/share/metainfo/$(basename "$metainfo")"; do
    [ -f "$file" ] || { echo "package: $file is not installed"; exit 1; }
done

# The installed program, from the menu's command, shows its window.
(cd "$work" && exec /usr/bin/dciedit) &
app=$!
window=
for _ in $(seq 100); do
    window=$(xdotool search --onlyvisible --pid "$app" 2>/dev/null | head -1) && [ -n "$window" ] && break
    sleep 0.1
done
# Docks and task bars match the running window to its launcher by the window's class.
wm_class=$([ -z "$window" ] || xprop -id "$window" WM_CLASS)
kill "$app" 2>/dev/null || true
wait "$app" 2>/dev/null || true
[ -n "$window" ] || { echo "package: the installed dciedit showed no window"; exit 1; }
echo "package: installed dciedit showed window $window"
startup_class=$(sed -n 's/^StartupWMClass=//p' "/usr/share/applications/$(basename "$launcher")")
case "$wm_class" in
*"\"$startup_class\""*) echo "package: the window's class matches the launcher ($wm_class)" ;;
*) echo "package: the window's class ($wm_class) is not the launcher's ($startup_class)"; exit 1 ;;
esac

apt-get purge -y dciedit >"$work/remove.log" 2>&1 || { cat "$work/remove.log"; exit 1; }
if dpkg-query -W -f='${Status}' dciedit 2>/dev/null | grep -q "installed"; then
    echo "package: dciedit is still installed after removal"; exit 1
fi
for file in /usr/bin/dciedit "/usr/share/applications/$(basename "$launcher")"; do
    [ ! -e "$file" ] || { echo "package: $file is left after removal"; exit 1; }
done
echo "package: removed cleanly"
