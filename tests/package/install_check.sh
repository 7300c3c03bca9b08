# Shared by the package checks: the package installed on a fresh Debian root as a user installs
# it, started there on this machine's X display, and removed; and ./scripts/run in such a root.
# Needs root, an X display, and scripts/roots.sh.

# check_installs_and_runs RELEASE DEB
check_installs_and_runs() {
    local root result=0
    root=$(make_root "$1")
    installs_and_runs_in "$root" "$@" || result=$?
    remove_root "$root"
    return "$result"
}

installs_and_runs_in() {
    local root=$1 release=$2 deb=$3 name app window wm_class startup_class launcher metainfo
    name=$(basename "$deb")
    cp "$deb" "$root/tmp/$name"
    in_root "$root" apt-get install -y --no-install-recommends "/tmp/$name" >"$root/install.log" 2>&1 ||
        { cat "$root/install.log"; echo "package: $name does not install on a fresh $release"; return 1; }
    launcher=$(cd "$root" && ls usr/share/applications/*.desktop)
    metainfo=$(cd "$root" && ls usr/share/metainfo/*.metainfo.xml)
    for file in usr/bin/dciedit "$launcher" "$metainfo"; do
        [ -f "$root/$file" ] || { echo "package: /$file is not installed on $release"; return 1; }
    done

    # The installed program, from the menu's command, shows its window with its pictures: the
    # ones built into it, of which the window manager is given the icon at each size.
    in_root "$root" /bin/sh -c 'cd /tmp && exec /usr/bin/dciedit' >"$root/run.log" 2>&1 &
    app=$!
    window=
    for _ in $(seq 150); do
        window=$(xdotool search --onlyvisible --classname dciedit 2>/dev/null | head -1) &&
            [ -n "$window" ] && break
        sleep 0.1
    done
    # Docks and task bars match the running window to its launcher by the window's class.
    wm_class=$([ -z "$window" ] || xprop -id "$window" WM_CLASS)
    icons=$([ -z "$window" ] || xprop -id "$window" _NET_WM_ICON | grep -o 'Icon ([0-9]* x [0-9]*)' | sort -u)
    end_program "$app" "$window"
    [ -n "$window" ] || { cat "$root/run.log"; echo "package: dciedit showed no window on $release"; return 1; }
    for size in 16 32 48; do
        grep -qx "Icon ($size x $size)" <<<"$icons" ||
            { echo "package: dciedit on $release gave its window no $size x $size icon"; return 1; }
    done
    startup_class=$(sed -n 's/^StartupWMClass=//p' "$root/$launcher")
    case "$wm_class" in
    *"\"$startup_class\""*) ;;
    *) echo "package: the window's class ($wm_class) is not the launcher's ($startup_class)"; return 1 ;;
    esac
    echo "package: on a fresh $release, installed, showed its window with pictures ($wm_class)"

    in_root "$root" apt-get purge -y dciedit >"$root/remove.log" 2>&1 ||
        { cat "$root/remove.log"; return 1; }
    for file in usr/bin/dciedit "$launcher"; do
        [ ! -e "$root/$file" ] || { echo "package: /$file is left after removal on $release"; return 1; }
    done
    echo "package: removed cleanly on $release"
}

# run_shows_window ROOT WHO RELEASE: starts ./scripts/run in /src of a root, as root or as
# the user WHO, and waits until its window shows (the build included) or it ends; the
# window's program is then ended.
run_shows_window() {
    local root=$1 who=$2 release=$3 log=$1/run.log app window="" start=$SECONDS
    local as=()
    # A window left by an earlier start would be taken for this one's.
    ! xdotool search --onlyvisible --classname dciedit >/dev/null 2>&1 ||
        { echo "run on $release: a dciedit window is already there"; return 1; }
    [ "$who" = root ] || as=(setpriv --reuid="$who" --regid="$who" --init-groups env HOME="/home/$who")
    in_root "$root" "${as[@]}" /bin/sh -c 'cd /src && exec scripts/run' >"$log" 2>&1 &
    app=$!
    while kill -0 "$app" 2>/dev/null; do
        window=$(xdotool search --onlyvisible --classname dciedit 2>/dev/null | head -1) &&
            [ -n "$window" ] && break
        sleep 0.5
    done
    end_program "$app" "$window"
    [ -n "$window" ] || { tail -30 "$log"; echo "run on $release as $who: no window"; return 1; }
    echo "run on $release as $who: built and showed its window ($((SECONDS - start)) s)"
}

# end_program JOB WINDOW: ends a program started in a root in the background, and waits until
# its window has gone. The job is the shell that runs in_root, so the program is found by its
# window.
end_program() {
    local job=$1 window=$2 pid
    pid=$([ -z "$window" ] || xdotool getwindowpid "$window" 2>/dev/null) || true
    kill ${pid:-} "$job" 2>/dev/null || true
    wait "$job" 2>/dev/null || true
    for _ in $(seq 100); do
        xdotool search --onlyvisible --classname dciedit >/dev/null 2>&1 || return 0
        sleep 0.1
    done
    echo "package: a dciedit window stays after its program was ended"
    return 1
}
