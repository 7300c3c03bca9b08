# Shared by the scripts: the Debian packages each one needs, and installing the missing ones.

RUN_PACKAGES=(cmake ninja-build g++ pkg-config qt6-base-dev libqscintilla2-qt6-dev
              libgl-dev libxcb1-dev libxkbcommon-dev libxkbcommon-x11-dev
              qt6-svg-dev libqt6svg6 fonts-dejavu-core)
# From Qt 6.6 on (Debian 13), the SVG plugins that draw the pictures are a package of their own.
if apt-cache show qt6-svg-plugins >/dev/null 2>&1; then
    RUN_PACKAGES+=(qt6-svg-plugins)
fi
# What the unit and widget tests need beside the program's own packages.
UNIT_TEST_PACKAGES=("${RUN_PACKAGES[@]}" libgtest-dev acl)
TEST_PACKAGES=("${RUN_PACKAGES[@]}" libgtest-dev xvfb xauth xdotool x11-utils dbus dbus-x11
               at-spi2-core python3-pyatspi python3-gi clang libclang-rt-14-dev util-linux
               openbox mutter kwin-x11 xfwm4 i3-wm icewm fluxbox weston sway xwayland x11-xserver-utils
               orca ibus ibus-anthy fonts-ipafont-gothic x11-xkb-utils qt6ct imagemagick acl strace
               clang-format clang-tidy lintian appstream desktop-file-utils dpkg-dev file
               debootstrap git)
PACKAGE_PACKAGES=("${RUN_PACKAGES[@]}" dpkg-dev file)
BENCH_PACKAGES=("${RUN_PACKAGES[@]}" libbenchmark-dev xvfb xauth x11-utils)
SCREENSHOT_PACKAGES=("${RUN_PACKAGES[@]}" xvfb xauth xdotool imagemagick)

# Installs what is missing: with apt-get as root, else prints the line to run and stops.
ensure_packages() {
    local missing=()
    for pkg in "$@"; do
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" \
            || missing+=("$pkg")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -ne 0 ]; then
        echo "dciedit needs these Debian packages; install them with:" >&2
        echo "  sudo apt-get install -y ${missing[*]}" >&2
        exit 1
    fi
    echo "Installing ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get install -y --no-install-recommends "${missing[@]}" \
        || { apt-get update && apt-get install -y --no-install-recommends "${missing[@]}"; }
}
