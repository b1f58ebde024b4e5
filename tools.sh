#!/usr/bin/env bash
# Build helper used by the README's commands.
#   ./tools.sh run [kivo arguments]   install what the build needs, build, start kivo
#   ./tools.sh test                   install what the build needs, build release and sanitizer trees, run every test
set -eu
top=$(cd "$(dirname "$0")" && pwd)
cd "$top"

need() { command -v "$1" >/dev/null 2>&1; }
deps() {
  local missing=()
  need bison || missing+=(bison)
  need cmake || missing+=(cmake)
  need ninja || missing+=(ninja-build)
  need g++ || missing+=(g++)
  need cpp || missing+=(cpp)
  [ -d /usr/src/googletest ] || [ -f /usr/lib/x86_64-linux-gnu/cmake/GTest/GTestConfig.cmake ] || missing+=(libgtest-dev)
  if [ ${#missing[@]} -gt 0 ]; then
    local sudo=""; [ "$(id -u)" = 0 ] || sudo=sudo
    $sudo apt-get install -y "${missing[@]}" >/dev/null 2>&1 || { $sudo apt-get update >/dev/null && $sudo apt-get install -y "${missing[@]}"; }
  fi
}
build() { # build DIR [cmake options]
  local dir=$1; shift
  [ -f "$dir/build.ninja" ] || cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
  ninja -C "$dir" >/dev/null || ninja -C "$dir"
}

case "${1:-}" in
  run)  shift; deps; build build; exec build/bin/kivo "$@" ;;
  test) deps
        build build
        (cd build && ctest --output-on-failure -j"$(nproc)")
        build build-asan -DKIVO_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
        (cd build-asan && ASAN_OPTIONS=detect_leaks=0 ctest --output-on-failure -j"$(nproc)") ;;
  *) echo "usage: $0 run [args] | test" >&2; exit 2 ;;
esac
