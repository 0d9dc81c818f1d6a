#!/usr/bin/env bash
# One entry point for the everyday jobs:
#   ./build.sh bench [quillrun flags...]  Release build, makes the datasets, runs quillrun;
#                                         standard output is quillrun's alone (build
#                                         progress goes to standard error)
#   ./build.sh test [ctest flags...]      sanitizer build, runs every test through CTest,
#                                         then (without flags) the threads tests under
#                                         ThreadSanitizer as `tsan` does; a heading before
#                                         each run, one line at the end for both, and
#                                         everything on standard output. The flags are
#                                         CTest's that pick and show tests (ctest_flags
#                                         below), each value a word of its own (-R wire)
#   ./build.sh fuzz [seconds] [target...] clang + libFuzzer build of tests/fuzz, runs
#                                         every target (or those named) in parallel,
#                                         600 seconds each by default
#   ./build.sh tsan [runs]                ThreadSanitizer build of the runtime and the
#                                         threads tests, runs them (each `runs` times,
#                                         1 by default); any race fails the run
# Each first installs, with apt-get, whatever build tool or library is missing;
# lld, which only links faster, may fail to install: the job goes on without it.
set -euo pipefail
cd "$(dirname "$0")"

packages=(cmake ninja-build g++ libgtest-dev nlohmann-json3-dev locales pkg-config)

# Packages a job is better with but builds without (lld: CMake links with the
# default linker where it is missing). One that cannot be installed costs a
# line of warning, once a run; a missing required package ends the run.
optional_packages=()
unavailable=()

is_installed() {
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"
}

install_missing() {
  local missing=() optional=() p output
  for p in "${packages[@]}"; do
    is_installed "$p" || missing+=("$p")
  done
  for p in "${optional_packages[@]}"; do
    is_installed "$p" || [[ " ${unavailable[*]} " == *" $p "* ]] || optional+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && [ ${#optional[@]} -eq 0 ] && return
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  if [ ${#missing[@]} -gt 0 ]; then
    echo "installing: ${missing[*]}"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
  else
    # An index that cannot be updated may still name the package.
    $sudo apt-get update -qq >/dev/null 2>&1 || true
  fi
  for p in "${optional[@]}"; do
    echo "installing: $p"
    if ! output=$(DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "$p" 2>&1); then
      unavailable+=("$p")
      output=$(printf '%s\n' "$output" | sed '/^[[:space:]]*$/d' | tail -n 1)
      echo "could not install $p (${output:-no reason given}); going on without it"
    fi
  done
}

jobs=$(nproc 2>/dev/null || echo 2)

# The CTest flags `test` hands on: those that pick tests and those that
# change what the run shows, how often it repeats and how many run at once.
# Each entry is the flag and what follows it: "" for nothing, "word" for any
# one word, "count" for a whole number, "seconds" for a number of seconds,
# "repeat" for <mode>:<count>. CTest reads a flag's value only as the next
# word: glued to its flag (-Rwire, --tests-regex=wire) or misspelt, a flag is
# ignored and the whole suite runs, so anything not in this table fails the
# job before anything runs, the build included.
declare -A ctest_flags=(
  [-R]=word [--tests-regex]=word [-E]=word [--exclude-regex]=word
  [-L]=word [--label-regex]=word [-LE]=word [--label-exclude]=word
  [-I]=word [--tests-information]=word [-U]="" [--union]=""
  [-FA]=word [--fixture-exclude-any]=word [-FS]=word [--fixture-exclude-setup]=word
  [-FC]=word [--fixture-exclude-cleanup]=word [--rerun-failed]=""
  [-V]="" [--verbose]="" [-VV]="" [--extra-verbose]="" [-Q]="" [--quiet]=""
  [--output-on-failure]="" [--progress]="" [--stop-on-failure]=""
  [--schedule-random]="" [--no-label-summary]="" [--no-subproject-summary]=""
  [-j]=count [--parallel]=count [--repeat-until-fail]=count [--repeat]=repeat
  [--timeout]=seconds
)

# check_ctest_flags <args...>: sets `reason` to the first argument that
# cannot be handed on, and why, or leaves it empty.
check_ctest_flags() {
  local arg kind value flag
  while [ $# -gt 0 ]; do
    arg="$1"
    shift
    if [ -n "$arg" ] && [ -n "${ctest_flags[$arg]+set}" ]; then
      kind="${ctest_flags[$arg]}"
      [ -z "$kind" ] && continue
      if [ $# -eq 0 ]; then
        reason="the CTest flag \"$arg\" needs a value after it"
        return
      fi
      value="$1"
      shift
      case "$kind" in
        count) [[ "$value" =~ ^[0-9]+$ ]] ||
                 reason="the CTest flag \"$arg\" takes a whole number, not \"$value\"" ;;
        seconds) [[ "$value" =~ ^[0-9]+(\.[0-9]+)?$ ]] ||
                   reason="the CTest flag \"$arg\" takes a number of seconds, not \"$value\"" ;;
        repeat) [[ "$value" =~ ^(until-fail|until-pass|after-timeout):[0-9]+$ ]] ||
                  reason="the CTest flag \"$arg\" takes until-fail:<n>, until-pass:<n> or after-timeout:<n>, not \"$value\"" ;;
      esac
      [ -n "$reason" ] && return
      continue
    fi
    # A value glued to its flag: --flag=value, or a short flag with its
    # value after it (-Rwire; the longest flag first, so -LEslow is -LE).
    if [[ "$arg" == --*=* ]] && [ -n "${ctest_flags[${arg%%=*}]:+set}" ]; then
      reason="\"$arg\": CTest reads a flag's value only as a word of its own: write \"${arg%%=*} ${arg#*=}\""
      return
    fi
    for flag in -LE -FA -FS -FC -R -E -L -I -j; do
      if [[ "$arg" == "$flag"?* ]]; then
        reason="\"$arg\": CTest reads a flag's value only as a word of its own: write \"$flag ${arg#"$flag"}\""
        return
      fi
    done
    if [[ "$arg" == -* ]]; then
      reason="\"$arg\" is not a CTest flag that build.sh test hands on (it hands on those that pick and show tests: $(printf '%s\n' "${!ctest_flags[@]}" | LC_ALL=C sort | tr '\n' ' ' | sed 's/ $//'))"
    else
      reason="\"$arg\" is not a CTest flag (to pick tests by name, write \"-R $arg\")"
    fi
    return
  done
}

run_tsan() {
  local runs="$1"
  # g++'s ThreadSanitizer runtime; lld links the test programs faster.
  packages+=(libtsan2)
  optional_packages+=(lld)
  install_missing
  cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTARVEX_TSAN=ON
  cmake --build build/tsan -j "$jobs" --target threads_tests
  # halt_on_error: the first race report ends the program, so the test
  # fails; second_deadlock_stack adds the other stack to lock-order reports.
  TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 ${TSAN_OPTIONS:-}" \
    ctest --test-dir build/tsan -L threads --output-on-failure --no-tests=error -j "$jobs" \
      --repeat "until-fail:$runs"
}

case "${1:-}" in
  bench)
    shift
    # Standard output is quillrun's report alone (--benchmark_format=json
    # must give JSON), so everything before it goes to standard error.
    {
      install_missing
      cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARVEX_BUILD_TESTS=OFF
      cmake --build build/release -j "$jobs"
    } >&2
    if [ -x build/release/benchmarks/quillrun ]; then
      exec build/release/benchmarks/run_datasets.sh "$@"
    fi
    echo "quillrun is not built yet: everything that exists was built in build/release." >&2
    ;;
  test)
    shift
    # Everything, build progress included, goes to standard output. Each run
    # starts with a heading, and one line at the end says how both went (the
    # first failure ends the job, with that line naming the run).
    run="the sanitizer suite"
    reason=""
    closing_line() {
      local status=$1
      [ "$status" -eq 0 ] && return
      if [ -n "$reason" ]; then
        echo "== build.sh test: failed: $reason"
      else
        echo "== build.sh test: failed in $run (exit status $status)"
      fi
    }
    trap 'closing_line $?' EXIT
    check_ctest_flags "$@"
    [ -n "$reason" ] && exit 2
    echo "== build.sh test: the sanitizer suite (ASan + UBSan, build/asan)"
    # lld links the sanitizer build's test programs in half the time.
    optional_packages+=(lld)
    install_missing
    cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTARVEX_SANITIZE=ON
    # Flags that pick no test are a mistake in the flags, not a pass: CTest
    # lists what they pick (as JSON) from the configured tree, before the
    # build, and a run that finds no test fails all the same.
    if [ $# -gt 0 ]; then
      picked=$(ctest --test-dir build/asan --show-only=json-v1 "$@" 2>/dev/null) || picked=""
      if [[ "$(printf '%s' "$picked" | tr -d ' \t\r\n')" == *'"tests":[]'* ]]; then
        reason="no sanitizer test matches the CTest flags \"$*\""
        exit 1
      fi
    fi
    cmake --build build/asan -j "$jobs"
    ctest --test-dir build/asan --output-on-failure --no-tests=error -j "$jobs" "$@"
    # Every test means the threads tests under ThreadSanitizer too; arguments
    # pick sanitizer tests by CTest's own flags and leave that run out.
    if [ $# -eq 0 ]; then
      run="the ThreadSanitizer run"
      echo "== build.sh test: the threads tests under ThreadSanitizer (build/tsan)"
      run_tsan 1
      echo "== build.sh test: passed: the sanitizer suite and the threads tests under ThreadSanitizer"
    else
      echo "== build.sh test: passed: the sanitizer tests chosen (CTest flags leave the ThreadSanitizer run out)"
    fi
    ;;
  fuzz)
    shift
    seconds="${1:-600}"
    [ $# -gt 0 ] && shift
    targets=("$@")
    [ ${#targets[@]} -eq 0 ] && targets=(wire dynamic coded text descriptor tvxgen tvxgen_reverse plugin differential)
    # clang with its sanitizer and libFuzzer runtimes.
    packages+=(clang libclang-rt-14-dev)
    install_missing
    CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug \
      -DTARVEX_SANITIZE=ON -DTARVEX_FUZZ=ON -DTARVEX_BUILD_TESTS=OFF
    cmake --build build/fuzz -j "$jobs"
    fuzz_dir=build/fuzz/tests/fuzz
    # Targets that run without the entropic scheduler (-entropic=0). Run side
    # by side from their seeds on a busy machine (60 s; tvxgen_reverse 150 s,
    # as its seeds alone take a minute), each executed 1.3-10 times as many
    # inputs a second that way, default against -entropic=0: differential
    # 11/57, wire 19/67, dynamic 17/110, coded 8/11, text 87/317, descriptor
    # 51/168, tvxgen 2/5, tvxgen_reverse 7/75, plugin 124/345, and each
    # reached as much coverage or more. That is every target.
    entropic_off=(wire dynamic coded text descriptor tvxgen tvxgen_reverse plugin differential)
    mkdir -p build/fuzz/logs
    pids=()
    for target in "${targets[@]}"; do
      seeds="$fuzz_dir/seeds/$target"
      [ "$target" = dynamic ] && seeds="$fuzz_dir/seeds/wire"
      [ "$target" = coded ] && seeds="$fuzz_dir/seeds/wire"
      dirs=("build/fuzz/corpus/$target" "$seeds")
      # coded reads the wire inputs, the wire target's regressions included.
      [ "$target" = coded ] && dirs+=("tests/fuzz/regressions/wire")
      [ -d "tests/fuzz/regressions/$target" ] && dirs+=("tests/fuzz/regressions/$target")
      mkdir -p "build/fuzz/corpus/$target" "build/fuzz/artifacts/$target"
      extra=()
      # Format tokens for the targets that read a format with words in it.
      dictionary="tests/fuzz/dictionaries/$target.dict"
      [ "$target" = tvxgen_reverse ] && dictionary="tests/fuzz/dictionaries/descriptor.dict"
      [ -f "$dictionary" ] && extra+=("-dict=$dictionary")
      if [[ " ${entropic_off[*]} " == *" $target "* ]]; then extra+=(-entropic=0); fi
      # One process per target, all at once; a finding is written to
      # build/fuzz/artifacts/<target>/ and ends that target's run.
      "$fuzz_dir/${target}_fuzzer" "${dirs[@]}" -max_total_time="$seconds" \
        -malloc_limit_mb=32 -rss_limit_mb=2048 -timeout=30 -max_len=16384 \
        -print_final_stats=1 -artifact_prefix="build/fuzz/artifacts/$target/" "${extra[@]}" \
        > "build/fuzz/logs/$target.log" 2>&1 &
      pids+=($!)
    done
    status=0
    for i in "${!targets[@]}"; do
      target="${targets[$i]}"
      if wait "${pids[$i]}"; then result=ok; else result=FINDING; status=1; fi
      runs=$(grep -o 'stat::number_of_executed_units: [0-9]*' "build/fuzz/logs/$target.log" | grep -o '[0-9]*$' || true)
      echo "$target: $result, ${runs:-?} executions (log: build/fuzz/logs/$target.log)"
    done
    exit $status
    ;;
  tsan)
    shift
    run_tsan "${1:-1}"
    ;;
  *)
    echo "usage: $0 bench|test|fuzz|tsan" >&2
    exit 2
    ;;
esac
