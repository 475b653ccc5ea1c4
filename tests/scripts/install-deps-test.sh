#!/usr/bin/env bash
# Runs scripts/install-deps.sh with stand-ins for dpkg-query, id, apt-get, lslocks and sleep,
# and checks what it asks apt-get to do and what it tells the user.
set -euo pipefail
script=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"

stub() { printf '#!/usr/bin/env bash\n%s\n' "$2" >"$work/bin/$1"; chmod +x "$work/bin/$1"; }
# Every package missing unless INSTALLED is set; running as root.
stub dpkg-query '[ -n "${INSTALLED:-}" ] && echo "install ok installed"; exit 0'
stub id 'echo 0'
# Records each call; fails the calls whose number is listed in APT_FAILS ("1 3").
stub apt-get 'n=$(( $(wc -l <"$WORK/apt.log") + 1 )); echo "$*" >>"$WORK/apt.log"
for f in ${APT_FAILS:-}; do [ "$f" = "$n" ] && exit 100; done; exit 0'
# The dpkg lock is held for the first LOCK_CHECKS calls.
stub lslocks 'n=$(( $(wc -l <"$WORK/locks.log") + 1 )); echo x >>"$WORK/locks.log"
[ "$n" -le "${LOCK_CHECKS:-0}" ] && echo "/var/lib/dpkg/lock-frontend 4242 unattended-upgr"; exit 0'
stub sleep 'exit 0'

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# run <name> [VAR=value ...]: runs the script; its output in $out, its status in $status.
run() {
  local name=$1; shift
  : >"$work/apt.log"; : >"$work/locks.log"
  set +e
  out=$(env PATH="$work/bin:$PATH" WORK="$work" "$@" bash "$script" 2>&1)
  status=$?
  set -e
  apt_calls=$(cat "$work/apt.log")
  echo "== $name: status $status"
}

run "lock free"
[ "$status" -eq 0 ] || fail "lock free: status $status"
[ "$(wc -l <<<"$apt_calls")" -eq 1 ] || fail "lock free: apt-get calls: $apt_calls"
[[ $apt_calls == "-o DPkg::Lock::Timeout=300 install -y --no-install-recommends "* ]] ||
  fail "lock free: $apt_calls"
[[ $apt_calls == *" clang "* ]] || fail "lock free: clang not among the packages"
! grep -q "waiting" <<<"$out" || fail "lock free: said it waits: $out"

run "lock held for a while" LOCK_CHECKS=3
[ "$status" -eq 0 ] || fail "lock held: status $status"
[ "$(grep -c "waiting" <<<"$out")" -eq 1 ] || fail "lock held: one waiting line expected: $out"
grep -q "^install-deps: waiting up to 5 minutes for unattended-upgr (pid 4242) to release the package lock$" \
  <<<"$out" || fail "lock held: $out"
[ "$(wc -l <"$work/locks.log")" -eq 4 ] || fail "lock held: checked $(wc -l <"$work/locks.log") times"

run "stale index" APT_FAILS=1
[ "$status" -eq 0 ] || fail "stale index: status $status"
[ "$(sed -n 2p <<<"$apt_calls")" = "-o DPkg::Lock::Timeout=300 update" ] || fail "stale index: $apt_calls"
[[ $(sed -n 3p <<<"$apt_calls") == "-o DPkg::Lock::Timeout=300 install "* ]] ||
  fail "stale index: $apt_calls"

run "still locked" APT_FAILS="1 3"
[ "$status" -ne 0 ] || fail "still locked: status 0"
[ "$(grep -c "^install-deps: the packages were not installed; if another package manager is still running, run make again when it has finished, else install them yourself with apt-get install g++ " <<<"$out")" -eq 1 ] ||
  fail "still locked: one line saying what to do expected: $out"

run "nothing missing" INSTALLED=1
[ "$status" -eq 0 ] && [ -z "$apt_calls" ] && [ -z "$out" ] || fail "nothing missing: $apt_calls $out"

[ "$failures" -eq 0 ] && echo "all passed"
exit "$failures"
