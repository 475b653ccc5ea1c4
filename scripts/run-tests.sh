#!/usr/bin/env bash
# Runs every test of one build folder. Tests that need an X server get a virtual one; they
# skip with a message of their own only where none can be started. Arguments after the folder go
# to ctest (e.g. --schedule-random, -R <regex>).
set -euo pipefail
build=${1:-build}
shift || true
jobs=$(nproc)

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
# Tesseract's OpenMP threads spin while they wait; with every core busy running tests, one
# recognition then takes minutes instead of a second.
export OMP_THREAD_LIMIT=${OMP_THREAD_LIMIT:-1}

run_ctest() {
  ctest --test-dir "$build" --output-on-failure -j "$jobs" "$@"
}

# Tests grab keys and post input, so they always get a virtual display of their own and never
# the user's session. -noreset: by default the server resets whenever its last client leaves,
# and a test that connects during the reset is refused.
if command -v xvfb-run >/dev/null 2>&1; then
  xvfb-run -a -s "-screen 0 1280x800x24 -noreset" \
    bash -c "$(declare -f run_ctest); build='$build' jobs='$jobs' run_ctest \"\$@\"" run-tests "$@"
else
  echo "run-tests: xvfb-run not found; tests that need X11 will skip"
  unset DISPLAY
  run_ctest "$@"
fi
