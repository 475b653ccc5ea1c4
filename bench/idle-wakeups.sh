#!/usr/bin/env bash
# The tray program at rest: starts it under Xvfb with openbox, a tray and a private HOME (the
# desktop test service), lets start-up settle and reports its processor time and each thread's
# wake-ups over 60 s idle, once after start-up and once after 20 cards were shown and closed.
# Usage: bench/idle-wakeups.sh [build folder] [benchmark options…]
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
[ $# -gt 0 ] && shift
exec "$here/scripts/with-test-service.sh" desktop -- "$build/bench/app_idle_bench" "$@"
