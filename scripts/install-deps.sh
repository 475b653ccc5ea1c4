#!/usr/bin/env bash
# The one list of Debian packages the build, the program and the tests use.
# Installs only what is missing; safe to run again. Works as root or through sudo.
set -euo pipefail

packages=(
  # build
  g++ cmake ninja-build make pkg-config git openssl
  # tests, benchmarks and fuzz targets (libFuzzer comes with clang's runtime libraries)
  libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-dev
  # application framework
  qt6-base-dev qt6-qpa-plugins qt6-image-formats-plugins
  # libraries
  nlohmann-json3-dev libsimdjson-dev libicu-dev libssl-dev libcurl4-openssl-dev libasio-dev
  libavahi-client-dev libsecret-1-dev zlib1g-dev libglib2.0-dev
  # text recognition
  libtesseract-dev tesseract-ocr tesseract-ocr-chi-sim tesseract-ocr-chi-tra tesseract-ocr-eng
  # X11
  libxcb1-dev libxcb-xfixes0-dev libxcb-xtest0-dev libxcb-xinput-dev libxcb-randr0-dev
  libxcb-keysyms1-dev libxcb-res0-dev libxcb-ewmh-dev libxcb-util-dev libxcb-screensaver0-dev
  libx11-xcb-dev libx11-dev
  # the X11 market application of the jump tests draws Chinese text with Xft
  libxft-dev
  # fonts
  fonts-noto-cjk fonts-dejavu-core
  # test tools: virtual display, input, keyring, discovery, archives, desktop shortcut schemas,
  # window manager, compositor, system tray and the desktop entry checker
  xvfb xauth xdotool xclip x11-utils dbus dbus-x11 gnome-keyring libsecret-tools
  avahi-daemon avahi-utils iproute2 util-linux unzip p7zip-full python3 clang-format
  gsettings-desktop-schemas openbox at-spi2-core xdg-utils x11-xserver-utils xcompmgr trayer
  desktop-file-utils
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
  run=()
elif command -v sudo >/dev/null 2>&1; then
  run=(sudo)
else
  echo "install-deps: these Debian packages are missing: ${missing[*]}" >&2
  echo "install-deps: run this script as root, or install sudo, or install them yourself." >&2
  exit 1
fi

export DEBIAN_FRONTEND=noninteractive
# Another package manager run (an unattended upgrade, a second terminal) may hold the package
# locks for a while; wait for it rather than fail.
lock_timeout=300

# The process that holds a package lock, as "<command> (pid <n>)"; nothing when none does (or
# when it cannot be seen).
lock_holder() {
  lslocks --noheadings --raw --output PATH,PID,COMMAND 2>/dev/null | awk '
    ($1 == "/var/lib/dpkg/lock-frontend" || $1 == "/var/lib/dpkg/lock" ||
     $1 == "/var/lib/apt/lists/lock") && !shown++ { print $3 " (pid " $2 ")" }' || true
}

wait_for_lock() {
  local holder waited=0
  holder=$(lock_holder)
  [ -n "$holder" ] || return 0
  echo "install-deps: waiting up to $((lock_timeout / 60)) minutes for $holder to release the package lock"
  while [ -n "$holder" ] && [ "$waited" -lt "$lock_timeout" ]; do
    sleep 2
    waited=$((waited + 2))
    holder=$(lock_holder)
  done
}

# apt-get also waits for the lock itself, should another run take it after the check above.
apt_get() {
  "${run[@]}" apt-get -o DPkg::Lock::Timeout="$lock_timeout" "$@"
}

give_up() {
  echo "install-deps: the packages were not installed; if another package manager is still running, run make again when it has finished, else install them yourself with apt-get install ${missing[*]}" >&2
  exit 1
}

wait_for_lock
# An empty or stale package index makes the first install fail; refresh it once when needed.
if ! apt_get install -y --no-install-recommends "${missing[@]}"; then
  wait_for_lock
  apt_get update && apt_get install -y --no-install-recommends "${missing[@]}" || give_up
fi
