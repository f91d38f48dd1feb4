#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test.
#   ./test.sh [ctest arguments]             the normal build, in build/
#   ./test.sh --sanitize [ctest arguments]  the same tests built with the
#       address and undefined-behaviour sanitizers, in build-sanitize/; a
#       memory fault or undefined behaviour fails the test that hit it.
if [ "${1:-}" = "--sanitize" ]; then
  shift
  export HUBDESK_SANITIZE=1
fi
source "$(dirname "${BASH_SOURCE[0]}")/scripts_common.sh"
install_missing
build_all
export QT_QPA_PLATFORM=offscreen
cd "$BUILD"
ctest --output-on-failure -j "$(nproc 2>/dev/null || echo 2)" "$@"
