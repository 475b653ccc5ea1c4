#!/usr/bin/env bash
# Runs one test program next to a real system service that only this run uses, and ends the
# service afterwards (only the processes started here, by their pids):
#   keyring  a private D-Bus session bus with an unlocked GNOME Keyring (the Secret Service),
#            and private HOME and XDG folders; with NEREVO_TEST_HOME set they are made (or found
#            again) there and kept, so that a process run again in it finds its keyring and files
#   lan      a private network and mount namespace: a veth pair 10.231.0.1 <-> 10.231.0.2, a
#            system bus and an avahi-daemon on those two interfaces; 203.0.113.7 on loopback as
#            an address from outside the local network
#   desktop  a private X server (Xvfb, screen NEREVO_TEST_SCREEN, default 1280x800x24) with the
#            openbox window manager, a private D-Bus session bus with the AT-SPI accessibility
#            bus started before any application, and private HOME and XDG folders; DISPLAY and
#            QT_QPA_PLATFORM=xcb are set for the command
#   desktop-bare  the same without a window manager
#   desktop-keyring  the desktop with an unlocked GNOME Keyring on its session bus too; with
#            NEREVO_TEST_HOME set its HOME and XDG folders are made there and kept
# Usage: with-test-service.sh keyring|lan|desktop|desktop-bare|desktop-keyring -- <command> [args...]
# Exits 77 (the tests' "skipped") with a line saying why when the service cannot be set up here.
set -u

mode=${1:?usage: with-test-service.sh keyring|lan|desktop|desktop-bare|desktop-keyring -- command}
shift
[ "${1:-}" = "--" ] && shift

skip() {
  echo "with-test-service: SKIPPED ($mode): $*"
  exit 77
}

need() {
  command -v "$1" >/dev/null 2>&1 || skip "$1 not found (package $2)"
}

# Waits up to 5 s for a name to appear on a bus ("--session" or "--system").
wait_for_bus_name() {
  for _ in $(seq 50); do
    if dbus-send "$1" --print-reply --dest=org.freedesktop.DBus / \
         org.freedesktop.DBus.NameHasOwner "string:$2" 2>/dev/null | grep -q "boolean true"; then
      return 0
    fi
    sleep 0.1
  done
  return 1
}

case $mode in
keyring)
  need dbus-run-session dbus
  need dbus-send dbus
  need gnome-keyring-daemon gnome-keyring
  # A home of its own, so that the user's real keyring is never touched.
  if [ -n "${NEREVO_TEST_HOME:-}" ]; then
    home=$NEREVO_TEST_HOME
    mkdir -p "$home"
  else
    home=$(mktemp -d)
    trap 'rm -rf "$home"' EXIT
  fi
  rm -rf "$home/run"
  mkdir -m 0700 "$home/run"
  HOME=$home XDG_DATA_HOME=$home/data XDG_CONFIG_HOME=$home/config XDG_CACHE_HOME=$home/cache \
    XDG_STATE_HOME=$home/state XDG_RUNTIME_DIR=$home/run \
    dbus-run-session -- "$0" keyring-session -- "$@"
  exit $?
  ;;
keyring-session)
  printf test | gnome-keyring-daemon --foreground --unlock --components=secrets >/dev/null 2>&1 &
  keyring=$!
  if ! wait_for_bus_name --session org.freedesktop.secrets; then
    kill "$keyring" 2>/dev/null
    skip "gnome-keyring-daemon did not offer the Secret Service"
  fi
  "$@"
  rc=$?
  kill "$keyring" 2>/dev/null
  wait "$keyring" 2>/dev/null
  exit $rc
  ;;
lan)
  need unshare util-linux
  need ip iproute2
  need dbus-daemon dbus
  need avahi-daemon avahi-daemon
  [ "$(id -u)" -eq 0 ] || skip "a private network namespace needs root"
  unshare -n -m true 2>/dev/null || skip "unshare -n -m is refused here"
  exec unshare -n -m "$0" lan-namespace -- "$@"
  ;;
lan-namespace)
  conf=$(mktemp -d)
  trap 'rm -rf "$conf"' EXIT
  { mount -t tmpfs tmpfs /run && mkdir -p /run/dbus /run/avahi-daemon; } ||
    skip "cannot mount a private /run"
  { ip link set lo up && ip addr add 203.0.113.7/32 dev lo &&
    ip link add nv0 type veth peer name nv1 &&
    ip addr add 10.231.0.1/24 dev nv0 && ip addr add 10.231.0.2/24 dev nv1 &&
    ip link set nv0 up && ip link set nv1 up; } || skip "cannot make a veth pair"
  # IPv4 only: without publish-aaaa-on-ipv4=no the daemon still hands out the interfaces' IPv6
  # link-local addresses, over IPv4, and which address a resolve gives first is chance.
  printf '%s\n' "[server]" "use-ipv4=yes" "use-ipv6=no" "allow-interfaces=nv0,nv1" \
    "enable-dbus=yes" "[publish]" "publish-aaaa-on-ipv4=no" >"$conf/avahi.conf"
  dbus-daemon --system --nofork --nopidfile >/dev/null 2>&1 &
  bus=$!
  if ! wait_for_bus_name --system org.freedesktop.DBus; then
    kill "$bus" 2>/dev/null
    skip "the private system bus did not start"
  fi
  avahi-daemon --no-drop-root --no-chroot --no-rlimits -f "$conf/avahi.conf" >"$conf/avahi.log" 2>&1 &
  avahi=$!
  if ! wait_for_bus_name --system org.freedesktop.Avahi; then
    kill "$avahi" "$bus" 2>/dev/null
    cat "$conf/avahi.log"
    skip "avahi-daemon did not start"
  fi
  NEREVO_TEST_FOREIGN_ADDRESS=203.0.113.7 "$@"
  rc=$?
  kill "$avahi" 2>/dev/null
  wait "$avahi" 2>/dev/null
  kill "$bus" 2>/dev/null
  wait "$bus" 2>/dev/null
  exit $rc
  ;;
desktop | desktop-bare | desktop-keyring)
  need Xvfb xvfb
  need xprop x11-utils
  need dbus-run-session dbus
  need dbus-send dbus
  [ "$mode" = desktop-bare ] || need openbox openbox
  [ "$mode" = desktop-keyring ] && need gnome-keyring-daemon gnome-keyring
  if [ "$mode" = desktop-keyring ] && [ -n "${NEREVO_TEST_HOME:-}" ]; then
    home=$NEREVO_TEST_HOME
    rm -rf "$home/run"
  else
    home=$(mktemp -d)
    trap 'rm -rf "$home"' EXIT
  fi
  mkdir -p "$home/data" "$home/config" "$home/cache" "$home/state"
  mkdir -m 0700 "$home/run"
  HOME=$home XDG_DATA_HOME=$home/data XDG_CONFIG_HOME=$home/config XDG_CACHE_HOME=$home/cache \
    XDG_STATE_HOME=$home/state XDG_RUNTIME_DIR=$home/run \
    dbus-run-session -- "$0" "$mode-session" -- "$@"
  exit $?
  ;;
desktop-session | desktop-bare-session | desktop-keyring-session)
  pids=()
  finish() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null; done
  }
  # -displayfd: the server picks a free display and says which, so parallel runs never collide.
  displayfile=$XDG_RUNTIME_DIR/display
  Xvfb -displayfd 3 -screen 0 "${NEREVO_TEST_SCREEN:-1280x800x24}" -nolisten tcp -noreset \
    3>"$displayfile" >"$XDG_RUNTIME_DIR/xvfb.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do
    [ -s "$displayfile" ] && break
    sleep 0.05
  done
  [ -s "$displayfile" ] || { finish; cat "$XDG_RUNTIME_DIR/xvfb.log"; skip "Xvfb did not start"; }
  export DISPLAY=:$(head -n 1 "$displayfile")
  export QT_QPA_PLATFORM=xcb
  unset WAYLAND_DISPLAY
  # The accessibility registry must be up before any application starts, or it is not listed.
  launcher=/usr/libexec/at-spi-bus-launcher
  if [ -x "$launcher" ]; then
    "$launcher" --launch-immediately >/dev/null 2>&1 &
    pids+=($!)
    wait_for_bus_name --session org.a11y.Bus || echo "with-test-service: no AT-SPI bus"
  else
    echo "with-test-service: at-spi-bus-launcher not found (package at-spi2-core)"
  fi
  if [ "$mode" = desktop-keyring-session ]; then
    printf test | gnome-keyring-daemon --foreground --unlock --components=secrets >/dev/null 2>&1 &
    pids+=($!)
    wait_for_bus_name --session org.freedesktop.secrets ||
      { finish; skip "gnome-keyring-daemon did not offer the Secret Service"; }
  fi
  if [ "$mode" != desktop-bare-session ]; then
    openbox --sm-disable >"$XDG_RUNTIME_DIR/openbox.log" 2>&1 &
    pids+=($!)
    for _ in $(seq 100); do
      xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
      sleep 0.05
    done
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' ||
      { finish; skip "openbox did not start"; }
  fi
  NEREVO_TEST_DESKTOP=$mode "$@"
  rc=$?
  finish
  exit $rc
  ;;
*)
  echo "with-test-service: unknown service '$mode'" >&2
  exit 2
  ;;
esac
