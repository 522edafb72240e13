#!/usr/bin/env bash
# Builds the guest kit of the USB tests into KIT (default build-usb/kit): a
# Debian kernel (fetched with apt-get download, unpacked with dpkg-deb) and a
# busybox initramfs holding that kernel's own modules for the emulated USB
# host controller, the FTDI USB-serial driver and the shared host files
# (9p over virtio, overlay). Nothing of it is committed. A kit already built
# for the same kernel package is kept.
#   tests/usb/kit.sh [KIT]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
kit=${1:-$here/../../build-usb/kit}
mkdir -p "$kit"
kit=$(cd "$kit" && pwd)

# The kernel the distribution installs today (linux-image-amd64 names it).
pkg=$(apt-cache depends linux-image-amd64 2>/dev/null |
  sed -n 's/^ *Depends: \(linux-image-[0-9][^ ]*-amd64\)$/\1/p' | head -1)
if [ -z "$pkg" ]; then
  apt-get update -qq
  pkg=$(apt-cache depends linux-image-amd64 |
    sed -n 's/^ *Depends: \(linux-image-[0-9][^ ]*-amd64\)$/\1/p' | head -1)
fi
[ -n "$pkg" ] || { echo "kit: no kernel package found (apt-cache depends linux-image-amd64)" >&2; exit 1; }
version=${pkg#linux-image-}
if [ -f "$kit/vmlinuz" ] && [ -f "$kit/initramfs.gz" ] && [ "$(cat "$kit/kernel" 2>/dev/null)" = "$pkg" ]; then
  exit 0
fi
echo "kit: building the guest kit for $pkg"

work=$kit/work
rm -rf "$work"
mkdir -p "$work"
(cd "$work" && apt-get download -q -o APT::Sandbox::User=root "$pkg" >/dev/null)
dpkg-deb -x "$work"/"$pkg"_*.deb "$work/kernel"
moddir=$work/kernel/lib/modules/$version

# The modules and what they need, by the kernel's own dependency list.
busybox depmod -b "$work/kernel" "$version"
declare -A wanted=()
order=()
add() {
  local path=$1 dep
  [ -n "${wanted[$path]:-}" ] && return 0
  wanted[$path]=1
  for dep in $(sed -n "s|^$path: *||p" "$moddir/modules.dep"); do add "$dep"; done
  order+=("$path")
}
for name in usb-common usbcore xhci-hcd xhci-pci usbserial ftdi_sio virtio virtio_ring \
  virtio_pci 9pnet 9pnet_virtio netfs fscache 9p overlay; do
  path=$(grep -o "^[^:]*/$name\.ko" "$moddir/modules.dep" | head -1)
  [ -n "$path" ] || path=$(grep -o "^[^:]*/${name//-/_}\.ko" "$moddir/modules.dep" | head -1)
  [ -n "$path" ] || { echo "kit: module $name not in $pkg" >&2; exit 1; }
  add "$path"
done

root=$work/root
mkdir -p "$root"/{bin,dev,proc,sys,lower,upper,newroot,modules}
cp /bin/busybox "$root/bin/busybox"
for p in "${order[@]}"; do
  cp "$moddir/$p" "$root/modules/"
  echo "$(basename "$p")" >>"$root/modules/order"
done
cp "$here/initramfs-init" "$root/init"
chmod 755 "$root/init"
(cd "$root" && find . | busybox cpio -o -H newc 2>/dev/null) | gzip -1 >"$kit/initramfs.gz"
cp "$work/kernel/boot/vmlinuz-$version" "$kit/vmlinuz"
echo "$pkg" >"$kit/kernel"
rm -rf "$work"
echo "kit: $kit (kernel $version)"
