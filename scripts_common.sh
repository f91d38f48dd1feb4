# Shared by test.sh and run.sh: install what is missing, configure, build.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
CMAKE_ARGS=(-DCMAKE_BUILD_TYPE=Release)
if [ -n "${HUBDESK_SANITIZE:-}" ]; then
  BUILD="${HUBDESK_BUILD_DIR:-$ROOT/build-sanitize}"
  CMAKE_ARGS+=(-DHUBDESK_SANITIZE=ON -DHUBDESK_BENCH=OFF)
  # Qt keeps allocations until exit on purpose: leak reports would only be
  # noise. Every other finding stops the program with an error.
  export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=1}"
  export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
else
  BUILD="${HUBDESK_BUILD_DIR:-$ROOT/build}"
fi

PACKAGES=(build-essential cmake ninja-build ccache pkg-config
  qt6-base-dev qt6-serialport-dev qt6-charts-dev libgl-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev libisal-dev libdvbpsi-dev
  zlib1g-dev libjpeg-dev fonts-wqy-microhei xvfb xauth
  qt6-translations-l10n)

install_missing() {
  local missing=()
  for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y "${missing[@]}"
}

build_all() {
  local jobs
  jobs="$(nproc 2>/dev/null || echo 2)"
  if [ ! -f "$BUILD/build.ninja" ]; then
    cmake -S "$ROOT" -B "$BUILD" -G Ninja "${CMAKE_ARGS[@]}"
  fi
  cmake --build "$BUILD" -j "$jobs"
}
