# Shared by the scripts: the Debian packages each one needs, and installing the missing ones.

RUN_PACKAGES=(cmake ninja-build g++ pkg-config qt6-base-dev libqscintilla2-qt6-dev
              libgl-dev libxcb1-dev libxkbcommon-dev libxkbcommon-x11-dev
              qt6-svg-dev fonts-dejavu-core)
# What the unit and widget tests need beside the program's own packages.
UNIT_TEST_PACKAGES=("${RUN_PACKAGES[@]}" libgtest-dev acl)
TEST_PACKAGES=("${RUN_PACKAGES[@]}" libgtest-dev xvfb xauth xdotool x11-utils dbus dbus-x11
               at-spi2-core python3-pyatspi python3-gi clang libclang-rt-dev util-linux
               openbox mutter kwin-x11 xfwm4 i3-wm icewm fluxbox weston sway xwayland x11-xserver-utils
               orca ibus ibus-anthy fcitx5 fcitx5-frontend-qt6 fcitx5-chinese-addons
               fonts-ipafont-gothic x11-xkb-utils qt6ct imagemagick acl strace
               clang-format clang-tidy lintian mandoc appstream desktop-file-utils dpkg-dev file
               debootstrap git procps python3 locales qemu-user exfatprogs exfat-fuse stress-ng)
PACKAGE_PACKAGES=("${RUN_PACKAGES[@]}" dpkg-dev file)
BENCH_PACKAGES=("${RUN_PACKAGES[@]}" libbenchmark-dev xvfb xauth x11-utils xdotool dbus dbus-x11
                at-spi2-core python3 stress-ng)
SCREENSHOT_PACKAGES=("${RUN_PACKAGES[@]}" xvfb xauth xdotool imagemagick)

# Installs what is missing: with apt-get as root; else prints the one line that installs it,
# through sudo where the machine has sudo, else through su (a minimal Debian has no sudo), and
# stops.
ensure_packages() {
    local missing=() line
    for pkg in "$@"; do
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" \
            || missing+=("$pkg")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -ne 0 ]; then
        # The package lists of a fresh system may be empty: the line brings them up to date.
        line="apt-get update && apt-get install -y --no-install-recommends ${missing[*]}"
        echo "dciedit needs these Debian packages; install them with:" >&2
        if command -v sudo >/dev/null; then
            echo "  sudo sh -c '$line'" >&2
        else
            echo "  su -c '$line'" >&2
        fi
        exit 1
    fi
    echo "Installing ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get install -y --no-install-recommends "${missing[@]}" \
        || { apt-get update && apt-get install -y --no-install-recommends "${missing[@]}"; }
}
