#!/usr/bin/env bash
# Runs one fuzz target of tests/fuzz for a while, in the fuzz build tree (clang, libFuzzer,
# AddressSanitizer and UndefinedBehaviorSanitizer), and prints what it did.
#
#   tools/fuzz.sh TARGET SECONDS [libFuzzer flags...]
#   tools/fuzz.sh --list
#
# The run starts from the target's seeds (tests/fuzz/corpus/TARGET) and its kept findings
# (tests/fuzz/regressions/TARGET) and grows a working corpus in build-fuzz/work/TARGET, which
# later runs go on from. Limits come from tests/fuzz/TARGET.options when it exists (lines
# "name = value" of libFuzzer flags), else: 1 s a run, 2048 MB resident, 256 MB a malloc.
# Findings are written to build-fuzz/findings/TARGET. The exit status is 0 when the run ended
# without a finding, 1 when it found one, 2 for bad usage or a failed build.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
BUILD=${KIVO_FUZZ_BUILD:-$ROOT/build-fuzz}

configure() {
  if [ ! -f "$BUILD/build.ninja" ]; then
    CC=clang-14 CXX=clang++-14 cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DKIVO_FUZZ=ON -DKIVO_TESTS=OFF -DKIVO_BENCHMARKS=OFF -DKIVO_SAMPLES=OFF >/dev/null
  fi
}

if [ "${1:-}" = "--list" ]; then
  for f in tests/fuzz/fuzz_*.cpp; do basename "$f" .cpp; done
  exit 0
fi
if [ $# -lt 2 ]; then
  echo "usage: $0 TARGET SECONDS [libFuzzer flags...] | --list" >&2
  exit 2
fi
TARGET=$1
SECONDS_TO_RUN=$2
shift 2
if [ ! -f "tests/fuzz/$TARGET.cpp" ]; then
  echo "$0: no fuzz target $TARGET (see --list)" >&2
  exit 2
fi
# KIVO_FUZZ_PREBUILT=1: the targets are built already (several runs at once share the tree).
if [ -z "${KIVO_FUZZ_PREBUILT:-}" ]; then
  configure || exit 2
  cmake --build "$BUILD" --target "$TARGET" >/dev/null || { echo "$0: the build of $TARGET failed" >&2; exit 2; }
fi

WORK=$BUILD/work/$TARGET
FINDINGS=$BUILD/findings/$TARGET
mkdir -p "$WORK" "$FINDINGS"
SEEDS=(tests/fuzz/corpus/$TARGET)
[ -d "tests/fuzz/regressions/$TARGET" ] && SEEDS+=(tests/fuzz/regressions/$TARGET)

FLAGS=(-timeout=1 -rss_limit_mb=2048 -malloc_limit_mb=256)
if [ -f "tests/fuzz/$TARGET.options" ]; then
  while IFS='=' read -r name value; do
    name=$(echo "$name" | tr -d ' ')
    value=$(echo "$value" | tr -d ' ')
    [ -z "$name" ] || [ "${name:0:1}" = "#" ] && continue
    FLAGS+=("-$name=$value")
  done < "tests/fuzz/$TARGET.options"
fi

LOG=$FINDINGS/last-run.log
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export KIVO_DATA_DIR=$ROOT/data
set +e
"$BUILD/fuzz/$TARGET" "${FLAGS[@]}" -max_total_time="$SECONDS_TO_RUN" -print_final_stats=1 \
  -artifact_prefix="$FINDINGS/" "$@" "$WORK" "${SEEDS[@]}" >"$LOG" 2>&1
status=$?
set -e
execs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$LOG" | grep -o '[0-9]*$' || echo 0)
features=$(grep -oE '(ft|features): *[0-9]+' "$LOG" | tail -1 | grep -oE '[0-9]+' || echo 0)
cover=$(grep -oE 'cov: *[0-9]+' "$LOG" | tail -1 | grep -oE '[0-9]+' || echo 0)
corpus=$(find "$WORK" -type f | wc -l)
if [ $status -eq 0 ]; then
  echo "$TARGET: ${SECONDS_TO_RUN} s, $execs runs, coverage $cover, features $features, corpus $corpus, no finding"
  exit 0
fi
echo "$TARGET: FINDING after $execs runs (exit status $status); log $LOG, inputs in $FINDINGS"
grep -E '^(==[0-9]+==ERROR|SUMMARY|.*runtime error)' "$LOG" | head -5 || true
exit 1
