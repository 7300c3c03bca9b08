# Shared by the scripts: fresh Debian roots made with debootstrap, to build on a Debian release
# other than this machine's and to install the package where nothing else has been installed.
# Needs root (debootstrap, chroot, mounts).

# The archive this machine's own packages come from.
debian_mirror() {
    apt-get indextargets --format '$(REPO_URI) $(RELEASE) $(TARGET_OF)' |
        awk '$3 == "deb" && $2 !~ /-(security|updates|backports)$/ {print $1; exit}'
}

# Makes a minimal root of RELEASE (bookworm, trixie...) in a new folder under /var/tmp and prints
# the folder. Its apt sources name the release's main archive; its package lists are current.
make_root() {
    local release=$1 mirror root
    mirror=$(debian_mirror)
    [ -n "$mirror" ] || { echo "roots: no Debian archive in this machine's apt sources" >&2; return 1; }
    root=$(mktemp -d /var/tmp/dciedit-root.XXXXXX)
    chmod 755 "$root"  # apt downloads as its own user, who must reach the root's folders
    if ! debootstrap --variant=minbase "$release" "$root" "$mirror" >"$root.log" 2>&1; then
        echo "roots: debootstrap of $release failed:" >&2
        tail -20 "$root.log" >&2
        rm -rf "$root" "$root.log"
        return 1
    fi
    rm -f "$root.log"
    cp /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true
    in_root "$root" apt-get update -qq >/dev/null
    echo "$root"
}

# The propagation a new mount namespace's mounts are given: private, except in a chroot whose /
# is no mount point, where the kernel makes no mount private and they stay as they are.
mount_propagation() {
    if unshare --mount --propagation private true 2>/dev/null; then
        echo private
    else
        echo unchanged
    fi
}

# Runs a command in the root, with /proc, /dev and the X server's sockets of this machine there,
# in a mount namespace of its own: nothing stays mounted when the command ends, whatever ends it.
in_root() {
    local root=$1
    shift
    unshare --mount --propagation "$(mount_propagation)" -- /bin/sh -c '
        root=$1; shift
        mount -t proc proc "$root/proc" && mount --rbind /dev "$root/dev" &&
            mkdir -p "$root/tmp/.X11-unix" && mount --bind /tmp/.X11-unix "$root/tmp/.X11-unix" &&
            exec chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root \
                LANG=C.UTF-8 DEBIAN_FRONTEND=noninteractive ${DISPLAY:+DISPLAY=$DISPLAY} "$@"
    ' in_root "$root" "$@"
}

# Puts the source as it stands here, committed or not, without what builds made, into /src of
# the root.
copy_source() {
    mkdir "$1/src"
    git ls-files -z --cached --others --exclude-standard | tar -c --null -T - | tar -x -C "$1/src"
}

# Removes a root that make_root made.
remove_root() {
    case "${1:-}" in
    /var/tmp/dciedit-root.*) rm -rf --one-file-system "$1" ;;
    esac
}
