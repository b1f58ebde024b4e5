#!/usr/bin/env bash
# Build helper used by the README's commands.
#   ./tools.sh run [kivo arguments]   install what the build needs, build, start kivo
#   ./tools.sh test                   install what the build needs, build release and sanitizer trees,
#                                     run every test, then fuzz eval_string for a minute
#   ./tools.sh fuzz [seconds] [libFuzzer options]
#                                     fuzz eval_string (default 600 s), keeping the corpus in
#                                     build-fuzz/corpus and going on past crashes
set -eu
top=$(cd "$(dirname "$0")" && pwd)
cd "$top"

# The short fuzz run of `test`: the seed corpus alone (tests/scripts) and a fixed random seed.
test_fuzz_seconds=60
# LeakSanitizer in the sanitizer suite: on; KIVO_DETECT_LEAKS=0 turns it off for a run.
# No leak is known to be by design, so there is no suppressions file.
sanitizer_leaks=${KIVO_DETECT_LEAKS:-1}

need() { command -v "$1" >/dev/null 2>&1; }
install_packages() {
  [ $# -gt 0 ] || return 0
  local sudo=""; [ "$(id -u)" = 0 ] || sudo=sudo
  echo "installing $* ..." >&2
  $sudo apt-get install -y "$@" >/dev/null 2>&1 || { $sudo apt-get update >/dev/null && $sudo apt-get install -y "$@"; }
}
deps() {
  local missing=()
  need bison || missing+=(bison)
  need cmake || missing+=(cmake)
  need ninja || missing+=(ninja-build)
  need g++ || missing+=(g++)
  need cpp || missing+=(cpp)
  [ -d /usr/src/googletest ] || [ -f /usr/lib/x86_64-linux-gnu/cmake/GTest/GTestConfig.cmake ] || missing+=(libgtest-dev)
  install_packages ${missing[@]+"${missing[@]}"}
}
fuzz_deps() {
  local missing=()
  need clang++-14 || missing+=(clang-14)
  { need clang++-14 && [ -f "$(clang++-14 -print-resource-dir)/lib/linux/libclang_rt.fuzzer-x86_64.a" ]; } ||
    missing+=(libclang-rt-14-dev)
  need llvm-symbolizer-14 || missing+=(llvm-14)
  install_packages ${missing[@]+"${missing[@]}"}
}
build() { # build WHAT DIR [cmake options] [-- ninja targets]
  local what=$1 dir=$2; shift 2
  local options=() targets=()
  while [ $# -gt 0 ] && [ "$1" != -- ]; do options+=("$1"); shift; done
  [ $# -gt 0 ] && shift && targets=("$@")
  if [ ! -f "$dir/build.ninja" ]; then
    echo "configuring $what tree $dir/ ..." >&2
    cmake -S . -B "$dir" -G Ninja ${options[@]+"${options[@]}"} >/dev/null
  fi
  echo "building $what tree $dir/ ..." >&2
  ninja -C "$dir" ${targets[@]+"${targets[@]}"}
}

# fuzz SECONDS CORPUS_DIR ARTIFACT_DIR [libFuzzer options]: exit status 1 when a crash was found.
fuzz() {
  local seconds=$1 corpus=$2 artifacts=$3; shift 3
  fuzz_deps
  build "fuzz (clang, libFuzzer, ASan, UBSan)" build-fuzz -DKIVO_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_C_COMPILER=clang-14 -- kivo_fuzz
  local seed=build-fuzz/seed
  rm -rf "$seed"; mkdir -p "$seed" "$corpus" "$artifacts"
  local f
  while IFS= read -r f; do
    cp "$f" "$seed/$(echo "${f#tests/scripts/}" | tr / _)"
  done < <(find tests/scripts -name '*.kv')
  # Every keyword and builtin name, as the fuzzer cannot learn them from comparisons.
  { cat tests/fuzz/operators.dict
    grep -oh '{"[^"]*",' src/driver/keywords.cpp src/builtins/registry.cpp | sed -n 's/^{\(".\+"\),$/\1/p'
  } > build-fuzz/kivo.dict
  local before; before=$(ls "$artifacts" | wc -l)
  echo "fuzzing eval_string for $seconds s: corpus $corpus/, seed build-fuzz/seed/, crashes $artifacts/" >&2
  local status=0
  # Leaks are LeakSanitizer's in the sanitizer suite; here they would end every job at its exit.
  ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0} ASAN_SYMBOLIZER_PATH=$(command -v llvm-symbolizer-14 || true) \
    build-fuzz/kivo_fuzz "$corpus" "$seed" -dict=build-fuzz/kivo.dict -max_total_time="$seconds" \
      -max_len=4096 -timeout=10 -rss_limit_mb=2560 -close_fd_mask=3 -detect_leaks=0 -print_final_stats=1 -print_funcs=0 \
      -artifact_prefix="$artifacts/" "$@" </dev/null || status=$?
  local found=$(( $(ls "$artifacts" | wc -l) - before ))
  if [ "$found" -gt 0 ]; then
    echo "fuzz: the interpreter failed on $found input(s); reproduce with build-fuzz/kivo_fuzz FILE:" >&2
    ls -t "$artifacts" | head -n "$found" | sed "s|^|  $artifacts/|" >&2
    return 1
  fi
  if [ "$status" != 0 ]; then
    echo "fuzz: kivo_fuzz stopped with status $status" >&2
    return 1
  fi
}

case "${1:-}" in
  run)  shift; deps; build release build; exec build/bin/kivo "$@" ;;
  test) deps
        build release build
        (cd build && ctest --output-on-failure -j"$(nproc)")
        build sanitizer build-asan -DKIVO_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
        (cd build-asan && ASAN_OPTIONS=detect_leaks=$sanitizer_leaks ctest --output-on-failure -j"$(nproc)")
        rm -rf build-fuzz/test-corpus build-fuzz/test-crashes
        fuzz "$test_fuzz_seconds" build-fuzz/test-corpus build-fuzz/test-crashes -seed=1 ;;
  fuzz) shift
        seconds=600
        case "${1:-}" in [0-9]*) seconds=$1; shift ;; esac
        fuzz "$seconds" build-fuzz/corpus build-fuzz/crashes -fork=1 -ignore_crashes=1 -ignore_timeouts=1 \
          -ignore_ooms=1 "$@" ;;
  *) echo "usage: $0 run [args] | test | fuzz [seconds] [libFuzzer options]" >&2; exit 2 ;;
esac
