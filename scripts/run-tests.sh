#!/usr/bin/env bash
# Runs every test of one build folder. Arguments after the folder go to ctest (e.g.
# --schedule-random, -R <regex>).
#
# No test uses the user's session, nor shares one with another test: a test that needs an X
# server starts one of its own (tests/support/PrivateDisplay.h, scripts/with-test-service.sh),
# one that needs a session bus brings its own, and each case runs in a home and XDG folders of
# its own (tests/support/OwnFolders.cpp). Where Xvfb is missing, those tests skip with
# a message of their own.
set -euo pipefail
build=${1:-build}
shift || true
# Before OMP_THREAD_LIMIT is set: nproc honours it.
jobs=$(nproc)

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
# Tesseract's OpenMP threads spin while they wait; with every core busy running tests, one
# recognition then takes minutes instead of a second.
export OMP_THREAD_LIMIT=${OMP_THREAD_LIMIT:-1}
unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS

ctest --test-dir "$build" --output-on-failure -j "$jobs" "$@"
