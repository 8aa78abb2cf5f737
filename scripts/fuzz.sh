#!/usr/bin/env bash
# The fuzz targets of fuzz/ (libFuzzer, clang, address and undefined-behaviour
# sanitizers), built into ./build-fuzz.
#
#   scripts/fuzz.sh                   every target: its seeds and every input
#                                     that ever failed, then PENDRIX_FUZZ_SECONDS
#                                     (30) of new inputs each (a few slow targets
#                                     a multiple, see share), several at a time
#   scripts/fuzz.sh TARGET [SECONDS]  one target by hand (600 s by default); new
#                                     inputs collect in build-fuzz/corpus/TARGET
#   scripts/fuzz.sh --list            the targets
#
# A crash, a sanitizer report, a broken promise of a target or an input that
# takes over 10 s fails the run; the input is printed and kept under
# build-fuzz/artifacts/. Copy it into fuzz/regressions/TARGET once it is mended.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build="$top/build-fuzz"
export CCACHE_BASEDIR="$top"
export CCACHE_NOHASHDIR=true
export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-5G}

targets() {
  sed -n 's/^pendrix_fuzz_target(\([a-z0-9_]*\) .*/\1/p' "$top/fuzz/CMakeLists.txt"
}

# share TARGET: how many times PENDRIX_FUZZ_SECONDS the target gets in the
# run of every target. Each input of import_line applies a line to a real
# competition database in a transaction that is rolled back: the run opens
# and closes a cursor on every table it writes, and that stays slow however
# the target is built. Each input of ini reads the competition and the
# program settings from the file and writes all of them out: the settings'
# own work, hundreds of keys. These get more turns and start first, so the
# whole run takes no longer (the other targets share the remaining slots).
share() {
  case $1 in
    import_line) echo 3 ;;
    ini) echo 2 ;;
    *) echo 1 ;;
  esac
}

if [ "${1:-}" = "--list" ]; then
  targets
  exit 0
fi

if [ ! -f "$build/build.ninja" ]; then
  compiler=$(command -v clang++-14 || command -v clang++ || true)
  if [ -z "$compiler" ]; then
    echo "The fuzz targets need clang (scripts/install-deps.sh installs it)." >&2
    exit 1
  fi
  cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER="$compiler" -DPENDRIX_FUZZ=ON >/dev/null
fi
echo "Building the fuzz targets into $build (the whole tree with sanitizers: several minutes the first time)."
# The full output goes to build.log; the terminal gets one line per tenth of
# the steps, so a long first build shows that it moves.
set +e
cmake --build "$build" --target fuzzers --parallel "$(nproc)" 2>&1 | tee "$build/build.log" \
  | awk '/^\[[0-9]+\/[0-9]+\]/ { split(substr($1, 2), n, "/"); step = int(n[2] / 10); if (step < 1) step = 1;
         if (n[1] % step == 0 || n[1] == n[2]) { printf "  fuzz build: %d of %d steps\n", n[1], n[2]; fflush() } }'
build_status=${PIPESTATUS[0]}
set -e
if [ "$build_status" -ne 0 ]; then
  tail -n 80 "$build/build.log"
  exit 1
fi

# One seed for the whole run (libFuzzer takes 1 to 2^32-1).
seed=${PENDRIX_FUZZ_SEED:-$(( ($(od -An -N4 -tu4 /dev/urandom) % 4294967295) + 1 ))}
echo "Fuzz seed $seed (replay with PENDRIX_FUZZ_SEED=$seed)."

# The targets' program folders lie in one folder of this run, in memory where
# /dev/shm can be written, and go when the run ends, however it ends.
tmp_base=/dev/shm
[ -d "$tmp_base" ] && [ -w "$tmp_base" ] || tmp_base=${TMPDIR:-/tmp}
PENDRIX_FUZZ_TMP=$(mktemp -d "$tmp_base/pendrix-fuzz-run-XXXXXX")
export PENDRIX_FUZZ_TMP
trap 'rm -rf "$PENDRIX_FUZZ_TMP"' EXIT

export QT_QPA_PLATFORM=offscreen
# The address sanitizer's defaults make the Qt-heavy targets crawl: every
# freed block waits in a 256 MB quarantine, so each input touches fresh pages,
# and every new block is filled first. A smaller quarantine still catches a
# use after free within the input that did it.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=1:quarantine_size_mb=16:max_malloc_fill_size=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$top/fuzz/lsan.supp:print_suppressions=0}
mkdir -p "$build/artifacts"

# run_target TARGET SECONDS: replays the seeds and regressions, then fuzzes for
# SECONDS; its output goes to build-fuzz/logs/TARGET.log.
run_target() {
  local name=$1 seconds=$2
  local bin="$build/fuzz/fuzz_$name" log="$build/logs/$name.log"
  local work="$build/corpus/$name" seeds="$top/fuzz/corpus/$name" failed="$top/fuzz/regressions/$name"
  mkdir -p "$work" "$build/logs" "$seeds" "$failed"
  local flags=(-timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=1024 -print_final_stats=1
               "-artifact_prefix=$build/artifacts/$name-")
  if ! "$bin" "${flags[@]}" -runs=0 "$seeds" "$failed" >"$log" 2>&1; then
    return 1
  fi
  # No time, no new inputs (libFuzzer would take 0 for no limit at all).
  [ "$seconds" -gt 0 ] || return 0
  # A leak check after every input that keeps memory would make the Qt-heavy
  # targets crawl (Qt keeps caches across inputs); the seeds above are checked
  # input by input, the new inputs once at the end of the run.
  # Each run takes new inputs: the seed changes from run to run and is
  # printed, so a failure is replayed with PENDRIX_FUZZ_SEED=<seed>.
  echo "seed: $seed" >>"$log"
  "$bin" "${flags[@]}" -detect_leaks=0 -seed="$seed" -max_total_time="$seconds" \
    "$work" "$seeds" "$failed" >>"$log" 2>&1
}

# report TARGET OK: one line per target, the whole log and the input on failure.
report() {
  local name=$1 ok=$2 log="$build/logs/$1.log"
  local runs speed
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  if [ "$ok" = 0 ]; then
    echo "fuzz $name: passed (${runs:-0} inputs, ${speed:-0}/s, seed $seed)"
    return 0
  fi
  echo "fuzz $name: FAILED (seed $seed; replay: PENDRIX_FUZZ_SEED=$seed scripts/fuzz.sh $name)"
  tail -n 60 "$log"
  local input
  input=$(sed -n "s/.*Test unit written to \(.*\)$/\1/p" "$log" | tail -1)
  if [ -n "$input" ] && [ -f "$input" ]; then
    echo "--- the input ($input, $(stat -c %s "$input") bytes):"
    od -A x -t x1z -v "$input" | head -n 64
  fi
  return 1
}

if [ $# -ge 1 ]; then
  name=$1
  seconds=${2:-600}
  if ! targets | grep -qx "$name"; then
    echo "No fuzz target '$name'; there are: $(targets | tr '\n' ' ')" >&2
    exit 2
  fi
  status=0
  run_target "$name" "$seconds" || status=1
  report "$name" "$status"
  exit $status
fi

seconds=${PENDRIX_FUZZ_SECONDS:-30}
jobs=$(nproc)
export -f run_target
export build top seed
rm -f "$build"/logs/*.ok "$build"/logs/*.log
longer=""
for name in $(targets); do
  turns=$(share "$name")
  [ "$turns" -eq 1 ] || longer="$longer, $name $((seconds * turns)) s"
done
echo "Fuzzing every target for ${seconds} s${longer}, ${jobs} at a time."
# One line "TARGET SECONDS" each, the largest shares first.
for name in $(targets); do
  echo "$(share "$name") $name"
done | sort -s -rn -k1,1 | while read -r turns name; do
  echo "$name $((seconds * turns))"
done | xargs -P "$jobs" -L 1 bash -c \
  'run_target "$0" "$1" && touch "$build/logs/$0.ok" || rm -f "$build/logs/$0.ok"' || true
failed=0
total=0
for name in $(targets); do
  total=$((total + 1))
  if [ -f "$build/logs/$name.ok" ]; then
    report "$name" 0
  else
    report "$name" 1 || failed=$((failed + 1))
  fi
done
echo "fuzz: $((total - failed)) passed, $failed failed"
[ "$failed" -eq 0 ]
