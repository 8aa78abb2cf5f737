#!/usr/bin/env bash
# The table layer's tests on both engines, the headless finish tests (the
# journal, the feeds and their kept files, the commit answers lost behind the
# test proxy), the tests of the program's event entry (a thread of the
# program with an event loop of its own beside the window's) and the finish
# windows going while the server is away, built with
# sanitizers and run by ctest, as many at a time as there are cores:
#
#   scripts/sanitizer-tests.sh           address and undefined-behaviour
#                                        sanitizers, in ./build-fuzz (the tree
#                                        of scripts/fuzz.sh); scripts/test.sh
#                                        runs this
#   scripts/sanitizer-tests.sh --thread  thread sanitizer, in ./build-tsan
#
# Further arguments go to ctest (e.g. -R LostCommit). Only these test programs
# are built in the tree. A sanitizer report fails the test that made it, and a
# failed test fails the run; the full ctest output is in the tree's
# sanitizer-tests.log.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
programs=(platform_tests finish_services_tests platform_widgets_tests finish_outage_tests)
# Their suites of other matters (upload, mail, keyring, serial ports, settings
# files, code pages) stay with the normal run.
others='^(Servers/)?(FtpUpload|SmtpSend|NetTransfer|MailMessage|SecretStore|SerialPort|SharedLibrary|AppDir|IniFileTest|Win1252)'

mode=address
if [ "${1:-}" = "--thread" ]; then
  mode=thread
  shift
fi
export CCACHE_BASEDIR="$top"
export CCACHE_NOHASHDIR=true
export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-5G}

if [ "$mode" = address ]; then
  build="$top/build-fuzz"
  option=-DPENDRIX_FUZZ=ON
else
  build="$top/build-tsan"
  option=-DPENDRIX_TSAN=ON
fi
compiler=$(command -v clang++-14 || command -v clang++ || true)
if [ -z "$compiler" ]; then
  echo "The sanitizer builds need clang (scripts/install-deps.sh --tests installs it)." >&2
  exit 1
fi
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER="$compiler" "$option" >/dev/null
fi

started=$(date +%s)
echo "Building the sanitizer tests ($mode) into $build: ${programs[*]}."
if ! cmake --build "$build" --target "${programs[@]}" --parallel "$(nproc)" >"$build/sanitizer-build.log" 2>&1; then
  tail -n 80 "$build/sanitizer-build.log"
  exit 1
fi

export QT_QPA_PLATFORM=offscreen
if [ "$mode" = address ]; then
  # A smaller quarantine than the default 256 MB: a test program runs beside
  # as many others as there are cores, and a use after free is still caught
  # within the 64 MB freed after the block.
  export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:quarantine_size_mb=64:strict_string_checks=1:detect_stack_use_after_return=1}
  export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
  export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$top/fuzz/lsan.supp:print_suppressions=0}
else
  # Qt's child start that the sanitizer cannot follow becomes a fork
  # (testing/ForkStart.c). Programs that are not the tests' (the test
  # server, ctest itself) pass through it unchanged.
  cc=$(command -v clang-14 || command -v clang || true)
  "$cc" -shared -fPIC -O2 -Wall -o "$build/fork-start.so" "$top/testing/ForkStart.c" -ldl
  # A call queued to another thread is ordered by Qt's queue, which the
  # sanitizer cannot see (testing/QueuedCallOrder.c).
  "$cc" -shared -fPIC -O2 -Wall -o "$build/queued-call-order.so" "$top/testing/QueuedCallOrder.c" -ldl
  export LD_PRELOAD="$build/fork-start.so:$build/queued-call-order.so${LD_PRELOAD:+:$LD_PRELOAD}"
  export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=0:exitcode=66:second_deadlock_stack=1:history_size=4:suppressions=$top/testing/tsan.supp}
fi
built=$(date +%s)

labels="^($(IFS='|'; echo "${programs[*]}"))\$"
log="$build/sanitizer-tests.log"
status=0
(cd "$build" && ctest --parallel "$(nproc)" -L "$labels" -E "$others" --no-label-summary --output-on-failure "$@") \
  >"$log" 2>&1 || status=$?
finished=$(date +%s)

summary=$(grep -E '^[0-9]+% tests passed' "$log" | tail -1 || true)
total=$(sed -n 's/.* out of \([0-9]*\)$/\1/p' <<<"$summary")
failed=$(sed -n 's/.*, \([0-9]*\) tests failed.*/\1/p' <<<"$summary")
if [ "$status" -ne 0 ]; then
  # The failures with their output and ctest's summary.
  grep -vE '^ *Start +[0-9]+: |^ *[0-9]+/[0-9]+ Test +#[0-9]+: .* (Passed|Skipped) ' "$log" || true
fi
echo "sanitizer tests ($mode): ${total:-0} tests, $(( ${total:-0} - ${failed:-0} )) passed, ${failed:-0} failed;" \
     "build $((built - started)) s, run $((finished - built)) s"
if [ -z "$summary" ] && [ "$status" -eq 0 ]; then
  echo "sanitizer tests ($mode): ctest ran no test" >&2
  exit 1
fi
exit "$status"
