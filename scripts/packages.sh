# The Debian packages the project needs, and the function that installs the
# missing ones (without the recommended ones when DORV_NO_RECOMMENDS is set);
# sourced by scripts/setup, scripts/fuzz and scripts/test.

# Building and testing: compilers and build tools, GoogleTest, JSON, the
# USB serial enumeration, Qt 6 and its translations (Qt's own dialogs in
# the user's language), and what the window tests and screenshots use (a
# virtual X server, window lookup, the Japanese design font); the icon
# drawing, the checks of the desktop entry, metainfo and manual pages, the
# Debian package's tools and lintian, the text extraction that checks the
# graph report's PDF, and the clock library the date tests run programs
# under.
DORV_PACKAGES=(
  cmake g++ make pkg-config
  libgtest-dev libgmock-dev
  nlohmann-json3-dev
  libserialport-dev
  qt6-base-dev libgl-dev qt6-translations-l10n
  xvfb xauth xdotool x11-utils
  fonts-ipafont-gothic fonts-liberation
  librsvg2-bin desktop-file-utils appstream dpkg-dev groff-base lintian
  poppler-utils
  libfaketime
)

# The fuzz targets: clang with its runtime libraries (the fuzzer's included).
DORV_FUZZ_PACKAGES=(clang libclang-rt-dev)

# The Windows build (scripts/build-windows) and its tests under Wine: the
# mingw-w64 cross compiler with POSIX threads, GoogleTest's source, the JSON
# headers, Wine (64-bit), flock for the Wine prefix's first use, the virtual X
# server of the window's tests and the keys and clicks they send, the Japanese
# font mapped into the prefix, the program icon's drawing, and the installer's
# and the zip's tools (scripts/package-windows, and unzip for its test).
DORV_WINDOWS_PACKAGES=(
  cmake make
  g++-mingw-w64-x86-64-posix
  googletest nlohmann-json3-dev
  wine wine64
  util-linux
  xvfb xauth xdotool
  fonts-ipafont-gothic
  librsvg2-bin
  nsis zip unzip
)

# The benchmarks' extras (scripts/bench): Qt Serial Port and pyserial for the
# comparison of the receive path with the serial libraries one would pick
# instead (peer-serial), valgrind's instruction counts and the kernel's
# performance counters for finding where the time goes.
DORV_BENCH_PACKAGES=(qt6-serialport-dev python3-serial valgrind linux-perf)

# The USB tests (scripts/test --usb): QEMU for the virtual machine, a static
# busybox for its first programs and the kit's module list, cpio and gzip
# for its initramfs, and udev on the host, whose systemd-udevd the guest runs
# to apply the logger's device rule. The guest's kernel is not installed: the
# kit fetches Debian's package with apt-get download and unpacks it.
DORV_USB_PACKAGES=(qemu-system-x86 busybox-static cpio gzip udev)

# Installs those of the given packages that are missing (apt-get, as root or
# through sudo).
dorv_install_missing() {
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  ((${#missing[@]})) || return 0
  echo "setup: installing ${missing[*]}"
  local sudo=""
  [ "$(id -u)" = 0 ] || sudo=sudo
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq ${DORV_NO_RECOMMENDS:+--no-install-recommends} \
    "${missing[@]}" >/dev/null
}
