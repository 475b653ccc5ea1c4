#!/usr/bin/env bash
# The one list of Debian packages the build, the program and the tests use.
# Installs only what is missing; safe to run again. Works as root or through sudo.
set -euo pipefail

packages=(
  # build
  g++ cmake ninja-build make pkg-config git openssl
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  # application framework
  qt6-base-dev qt6-qpa-plugins
  # libraries
  nlohmann-json3-dev libicu-dev libssl-dev libcurl4-openssl-dev libasio-dev
  libavahi-client-dev libsecret-1-dev zlib1g-dev libglib2.0-dev
  # text recognition
  libtesseract-dev tesseract-ocr tesseract-ocr-chi-sim tesseract-ocr-chi-tra tesseract-ocr-eng
  # X11
  libxcb1-dev libxcb-xfixes0-dev libxcb-xtest0-dev libxcb-xinput-dev libxcb-randr0-dev
  libxcb-keysyms1-dev libxcb-res0-dev libxcb-ewmh-dev libxcb-util-dev libx11-xcb-dev libx11-dev
  # fonts
  fonts-noto-cjk fonts-dejavu-core
  # test tools: virtual display, input, keyring, discovery, archives, desktop shortcut schemas
  xvfb xauth xdotool xclip x11-utils dbus dbus-x11 gnome-keyring libsecret-tools
  avahi-daemon avahi-utils iproute2 util-linux unzip p7zip-full python3 clang-format
  gsettings-desktop-schemas openbox at-spi2-core xdg-utils x11-xserver-utils xcompmgr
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
# An empty or stale package index makes the first install fail; refresh it once when needed.
if ! "${run[@]}" apt-get install -y --no-install-recommends "${missing[@]}"; then
  "${run[@]}" apt-get update
  "${run[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi
