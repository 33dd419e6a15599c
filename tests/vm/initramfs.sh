#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the test guest's initramfs (a gzipped cpio archive) from busybox-static and the
# installed kernel's modules: just enough to mount the host's root over virtio-9p, read-only,
# and the build folder read-write at its own path, then to switch into the guest's own start
# script (guest.sh) on that root, named on the kernel's command line.
#
# usage: initramfs.sh KERNEL_VERSION OUTPUT_FILE
set -eu
version=$1
output=$2

busybox=/bin/busybox
[ -x "$busybox" ] && "$busybox" --list | grep -qx switch_root \
    || { echo "initramfs.sh: needs busybox-static (tools/install-deps.sh vm)" >&2; exit 1; }

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
mkdir -p "$root/bin" "$root/modules" "$root/proc" "$root/sys" "$root/dev" "$root/newroot"
cp "$busybox" "$root/bin/busybox"

# The modules for the 9p file system on virtio's PCI transport, in the order modprobe would load
# them; the rest come from the host's /lib/modules once the root is mounted.
: >"$root/modules/order"
for module in virtio_pci 9pnet_virtio 9p; do
    modprobe -S "$version" --show-depends "$module" | while read -r command file _; do
        [ "$command" = insmod ] || continue
        name=$(basename "$file")
        grep -qx "$name" "$root/modules/order" && continue
        cp "$file" "$root/modules/$name"
        echo "$name" >>"$root/modules/order"
    done
done

cat >"$root/init" <<'INIT'
#!/bin/busybox sh
# The first process of the test guest: mounts the host's root and the build folder, then hands
# over to the start script named by powerhold.guest= on the kernel's command line.
/bin/busybox --install -s /bin
mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev
for module in $(cat /modules/order); do
    insmod "/modules/$module" || echo "init: cannot load $module"
done
for word in $(cat /proc/cmdline); do
    case $word in
    powerhold.guest=*) guest=${word#*=} ;;
    powerhold.build=*) build=${word#*=} ;;
    esac
done
# The 9p transport gives larger messages than its default a far quicker read.
options=trans=virtio,version=9p2000.L,msize=262144
if ! mount -t 9p -o "$options,ro,cache=loose" hostroot /newroot; then
    echo "init: cannot mount the host's root"
    poweroff -f
fi
for folder in tmp run var; do
    mount -t tmpfs -o mode=1777 tmpfs "/newroot/$folder"
done
mount -t 9p -o "$options,cache=mmap" build "/newroot$build" || echo "init: cannot mount $build"
mount --move /proc /newroot/proc
mount --move /sys /newroot/sys
mount --move /dev /newroot/dev
exec switch_root /newroot /bin/sh "$guest"
INIT
chmod +x "$root/init"

mkdir -p "$(dirname "$output")"
(cd "$root" && find . | cpio -o -H newc --quiet | gzip -1) >"$output.new"
mv "$output.new" "$output"
