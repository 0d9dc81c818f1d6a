#!/usr/bin/env bash
# Runs a copy of build.sh over stand-ins for apt-get, dpkg-query, sudo, cmake
# and ctest that record their calls, so that what the script installs and
# whether it reaches the build can be checked in a second, without a package
# manager or a compiler. Each case names which packages the stand-in
# package manager lacks and which it cannot install.
#   tests/build_script_test.sh <path of build.sh>
set -euo pipefail
build_sh="$1"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The stand-ins. dpkg-query answers from $STUB_DIR/installed; apt-get adds to
# it, failing for the packages of $STUB_UNINSTALLABLE, and fails `update`
# where $STUB_OFFLINE is set, as apt-get does.
stubs="$work/bin"
mkdir -p "$stubs"
cat > "$stubs/dpkg-query" <<'EOF'
#!/usr/bin/env bash
package="${!#}"
if grep -qx "$package" "$STUB_DIR/installed"; then printf 'install ok installed'; exit 0; fi
echo "dpkg-query: no packages found matching $package" >&2
exit 1
EOF
cat > "$stubs/apt-get" <<'EOF'
#!/usr/bin/env bash
echo "apt-get $*" >> "$STUB_DIR/calls"
if [ "$1" = update ]; then
  if [ -n "${STUB_OFFLINE:-}" ]; then echo "E: Failed to fetch the package index" >&2; exit 100; fi
  exit 0
fi
shift
for package in "$@"; do
  [[ "$package" == -* ]] && continue
  if [[ " $STUB_UNINSTALLABLE " == *" $package "* ]]; then
    echo "Reading package lists..."
    echo "E: Unable to locate package $package" >&2
    exit 100
  fi
done
for package in "$@"; do
  [[ "$package" == -* ]] || echo "$package" >> "$STUB_DIR/installed"
done
EOF
# cmake and ctest also say their call on standard output, so the output shows
# where build.sh's own lines fall between them; a ctest call holding
# $STUB_FAILING_TESTS fails, as a failing test run does.
for tool in cmake ctest; do
  printf '#!/usr/bin/env bash\necho "%s $*" >> "$STUB_DIR/calls"\necho "%s $*"\n' \
    "$tool" "$tool" > "$stubs/$tool"
done
# `--show-only=json-v1` lists the tests the flags pick, as CTest does: none
# when the flags hold $STUB_NO_TESTS.
cat >> "$stubs/ctest" <<'EOF'
if [[ "$*" == *--show-only=json-v1* ]]; then
  if [ -n "${STUB_NO_TESTS:-}" ] && [[ "$*" == *"$STUB_NO_TESTS"* ]]; then
    printf '{\n  "kind" : "ctestInfo",\n  "tests" : [],\n  "version" : {}\n}\n'
  else
    printf '{\n  "kind" : "ctestInfo",\n  "tests" :\n  [\n    { "name" : "wire_test" }\n  ]\n}\n'
  fi
  exit 0
fi
if [ -n "${STUB_FAILING_TESTS:-}" ] && [[ "$*" == *"$STUB_FAILING_TESTS"* ]]; then exit 8; fi
EOF
printf '#!/usr/bin/env bash\nexec "$@"\n' > "$stubs/sudo"
chmod +x "$stubs"/*

failures=0
failed_cases=()
fail() {
  echo "FAIL [$case_name]: $1"
  failures=$((failures + 1))
  [[ " ${failed_cases[*]} " == *" $case_name "* ]] || failed_cases+=("$case_name")
}

# run_case <name> <lacking packages> <uninstallable packages> <offline 0|1>
#          <expected exit: 0|fail> <build.sh arguments...>
run_case() {
  case_name="$1" lacking="$2" uninstallable="$3" offline="$4" expect="$5"
  shift 5
  dir="$work/$case_name"
  mkdir -p "$dir"
  cp "$build_sh" "$dir/build.sh"
  : > "$dir/calls"
  : > "$dir/installed"
  for package in cmake ninja-build g++ libgtest-dev nlohmann-json3-dev locales libtsan2 lld \
                 pkg-config clang libclang-rt-14-dev; do
    [[ " $lacking " == *" $package "* ]] || echo "$package" >> "$dir/installed"
  done
  local status=0
  STUB_DIR="$dir" STUB_UNINSTALLABLE="$uninstallable" \
    STUB_OFFLINE=$([ "$offline" = 1 ] && echo yes || true) PATH="$stubs:$PATH" \
    bash "$dir/build.sh" "$@" > "$dir/output" 2>&1 || status=$?
  if [ "$expect" = 0 ] && [ $status -ne 0 ]; then fail "exit status $status, expected 0"; fi
  if [ "$expect" = fail ] && [ $status -eq 0 ]; then fail "exit status 0, expected a failure"; fi
}

expect_call() {
  grep -qF -- "$1" "$dir/calls" || fail "no call '$1'"
}
expect_no_call() {
  if grep -qF -- "$1" "$dir/calls"; then fail "unexpected call '$1'"; fi
}
# expect_warnings <count>: lines saying a package could not be installed.
expect_warnings() {
  local count
  count=$(grep -c "could not install" "$dir/output" || true)
  [ "$count" -eq "$1" ] || fail "$count lines of 'could not install', expected $1"
}

# lld lacking and not installable: `test` warns once, in one line naming
# apt-get's reason, and builds and runs both test trees.
run_case test_without_lld "lld" "lld" 0 0 test
expect_warnings 1
grep -qx "could not install lld (E: Unable to locate package lld); going on without it" \
  "$dir/output" || fail "the warning does not name lld and apt-get's reason"
expect_call "cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTARVEX_SANITIZE=ON"
expect_call "cmake --build build/asan"
expect_call "ctest --test-dir build/asan"
expect_call "cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTARVEX_TSAN=ON"
expect_call "ctest --test-dir build/tsan -L threads"

# `test` heads each run and closes with one line for both; the lines of
# build.sh and the calls of the stand-ins, in their order on standard output.
expect_lines() {
  local got
  got=$(grep -E '^(== |cmake -S|ctest)' "$dir/output" | sed -E 's/ -j [0-9]+//; s/^(cmake -S . -B build\/[a-z]+).*/\1/')
  [ "$got" = "$1" ] || fail "the run's lines are"$'\n'"$got"$'\n'"expected"$'\n'"$1"
}
run_case test_headings "" "" 0 0 test
expect_lines "== build.sh test: the sanitizer suite (ASan + UBSan, build/asan)
cmake -S . -B build/asan
ctest --test-dir build/asan --output-on-failure --no-tests=error
== build.sh test: the threads tests under ThreadSanitizer (build/tsan)
cmake -S . -B build/asan
cmake -S . -B build/tsan
ctest --test-dir build/tsan -L threads --output-on-failure --no-tests=error --repeat until-fail:1
== build.sh test: passed: the sanitizer suite and the threads tests under ThreadSanitizer"
[ "$(tail -n 1 "$dir/output")" = "== build.sh test: passed: the sanitizer suite and the threads tests under ThreadSanitizer" ] ||
  fail "the closing line is not the last"
run_case test_with_flags "" "" 0 0 test -R wire
expect_lines "== build.sh test: the sanitizer suite (ASan + UBSan, build/asan)
cmake -S . -B build/asan
ctest --test-dir build/asan --output-on-failure --no-tests=error -R wire
== build.sh test: passed: the sanitizer tests chosen (CTest flags leave the ThreadSanitizer run out)"
expect_call "ctest --test-dir build/asan --show-only=json-v1 -R wire"
# Flags that pick no test fail before the build, saying so in the closing
# line.
STUB_NO_TESTS="nosuchtestname" run_case test_picks_nothing "" "" 0 fail test -R nosuchtestname
expect_lines "== build.sh test: the sanitizer suite (ASan + UBSan, build/asan)
cmake -S . -B build/asan
== build.sh test: failed: no sanitizer test matches the CTest flags \"-R nosuchtestname\""
expect_no_call "cmake --build"
# Every flag of the table, with its value, reaches CTest as it was written.
run_case test_flags_handed_on "" "" 0 0 test -R wire -E slow --label-regex fast -LE big -U \
  -I 1,9 --output-on-failure -VV -j 3 --repeat until-fail:2 --timeout 1.5 --stop-on-failure
[[ "$(grep '^ctest --test-dir build/asan --output-on-failure' "$dir/calls")" == *" -R wire -E slow --label-regex fast -LE big -U -I 1,9 --output-on-failure -VV -j 3 --repeat until-fail:2 --timeout 1.5 --stop-on-failure" ]] ||
  fail "the run does not end with the flags as given"
# A flag that CTest would ignore or misread (a value glued to its flag, a
# misspelt or unknown option, a word that is no flag) or a value a flag
# cannot take fails the job before anything runs, the install and the build
# included, and the closing line, the only line, names it.
refused_flags=(
  '-Rtypo|"-Rtypo": CTest reads a flag'"'"'s value only as a word of its own: write "-R typo"'
  '-Ereadme|"-Ereadme": CTest reads a flag'"'"'s value only as a word of its own: write "-E readme"'
  '-LEslow|"-LEslow": CTest reads a flag'"'"'s value only as a word of its own: write "-LE slow"'
  '-j8|"-j8": CTest reads a flag'"'"'s value only as a word of its own: write "-j 8"'
  '--tests-regex=wire|"--tests-regex=wire": CTest reads a flag'"'"'s value only as a word of its own: write "--tests-regex wire"'
  '--tests-regexp wire|"--tests-regexp" is not a CTest flag that build.sh test hands on'
  '-N|"-N" is not a CTest flag that build.sh test hands on'
  '--no-tests=ignore|"--no-tests=ignore" is not a CTest flag that build.sh test hands on'
  'wire|"wire" is not a CTest flag (to pick tests by name, write "-R wire")'
  '-R wire -E|the CTest flag "-E" needs a value after it'
  '-j many|the CTest flag "-j" takes a whole number, not "many"'
  '--timeout 1m|the CTest flag "--timeout" takes a number of seconds, not "1m"'
  '--repeat 3|the CTest flag "--repeat" takes until-fail:<n>, until-pass:<n> or after-timeout:<n>, not "3"'
)
for row in "${refused_flags[@]}"; do
  read -r -a flags <<< "${row%%|*}"
  run_case "test_refuses_${flags[0]}" "lld" "" 0 fail test "${flags[@]}"
  [ ! -s "$dir/calls" ] || fail "calls before the refusal: $(tr '\n' ';' < "$dir/calls")"
  [ "$(head -n 1 "$dir/output")" = "$(tail -n 1 "$dir/output")" ] || fail "more than one line of output"
  [[ "$(cat "$dir/output")" == "== build.sh test: failed: ${row#*|}"* ]] ||
    fail "the closing line does not say: ${row#*|}"
done
# A failing run ends the job, and the closing line names it.
export STUB_FAILING_TESTS="build/asan"
run_case test_suite_fails "" "" 0 fail test
expect_lines "== build.sh test: the sanitizer suite (ASan + UBSan, build/asan)
cmake -S . -B build/asan
ctest --test-dir build/asan --output-on-failure --no-tests=error
== build.sh test: failed in the sanitizer suite (exit status 8)"
export STUB_FAILING_TESTS="build/tsan"
run_case test_tsan_fails "" "" 0 fail test
[ "$(tail -n 1 "$dir/output")" = "== build.sh test: failed in the ThreadSanitizer run (exit status 8)" ] ||
  fail "the closing line does not name the ThreadSanitizer run"
unset STUB_FAILING_TESTS

# Offline (the index cannot be updated) with only lld lacking: `tsan` goes on.
run_case tsan_offline "lld" "lld" 1 0 tsan
expect_warnings 1
expect_call "cmake --build build/tsan -j"
expect_call "ctest --test-dir build/tsan"
# The ThreadSanitizer tree's classes come from build/asan's generator,
# brought up to date first.
expect_call "cmake --build build/asan -j $(nproc) --target tvxgen tvxgen_bootstrap"
expect_call "-DTARVEX_TSAN=ON -DTARVEX_GENERATOR_DIR=$dir/build/asan/tools/tvxgen"

# `bench` builds quillrun and the datasets only, with the tools of a
# configured build/asan where there is one, and resets the choice where
# there is none.
run_case bench_alone "" "" 0 0 bench
expect_call "cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARVEX_BUILD_TESTS=OFF -DTARVEX_GENERATOR_DIR="
expect_no_call "-DTARVEX_GENERATOR_DIR=/"
expect_call "cmake --build build/release -j $(nproc) --target quillrun datasets"
mkdir -p "$work/bench_after_test/build/asan"
touch "$work/bench_after_test/build/asan/CMakeCache.txt"
run_case bench_after_test "" "" 0 0 bench
expect_call "-DTARVEX_BUILD_TESTS=OFF -DTARVEX_GENERATOR_DIR=$dir/build/asan/tools/tvxgen"

# lld installable: installed, no warning.
run_case test_installs_lld "lld libtsan2" "" 0 0 test
expect_warnings 0
expect_call "apt-get install -y -qq lld"
expect_call "apt-get install -y -qq libtsan2"
expect_call "cmake --build build/tsan"

# A required package that cannot be installed still ends the run before the
# build.
run_case required_missing "ninja-build lld" "ninja-build lld" 0 fail test
expect_no_call "cmake"

if [ $failures -ne 0 ]; then
  for name in "${failed_cases[@]}"; do
    echo "--- $name: output"; cat "$work/$name/output"
    echo "--- $name: calls"; cat "$work/$name/calls"
  done
  echo "$failures checks failed"
  exit 1
fi
echo "build.sh: every case passed"
