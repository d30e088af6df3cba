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
# A dictionary tests/fuzz/TARGET.dict is used when it exists. Findings are written to
# build-fuzz/findings/TARGET. The exit status is 0 when the run ended without a finding in
# our code, 1 when it found one, 2 for bad usage or a failed build.
#
# Leaks of memory allocated inside the HDF4 and HDF5 libraries are not findings
# (tests/fuzz/lsan_libraries.supp).
#
# Library crashes: a target that reads files through a third-party library which crashes on
# some damaged files (such files are opened in a separate process by the program) names that
# library in its options file, e.g. "kivo_library_crashes = hdf4". Its run then goes on past
# crashes, timeouts and running out of memory (libFuzzer's fork mode), and afterwards every
# finding is replayed alone and classified by its report: LIBRARY when the first stack frame
# outside the sanitizer and fuzzer runtime and the system's C libraries lies in the named
# library, OURS otherwise. Only findings of our own code fail the run; the classification is
# in build-fuzz/findings/TARGET/triage.txt. A finding that does not recur when replayed (it
# needed the state an earlier input left in the library) is counted apart and does not fail
# the run. Libraries: hdf4 (libdfalt, libmfhdfalt), hdf5.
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

# Module names (extended regular expression) of the libraries a target may name.
library_modules() {
  local names=() name
  IFS=',' read -r -a names <<<"$1"
  local pattern=""
  for name in "${names[@]}"; do
    case $name in
      hdf4) pattern+="${pattern:+|}libdfalt|libmfhdfalt|libdf\\.so|libmfhdf\\.so" ;;
      hdf5) pattern+="${pattern:+|}libhdf5" ;;
      *) echo "$0: unknown library '$name' in kivo_library_crashes" >&2; return 1 ;;
    esac
  done
  echo "$pattern"
}

# Reads a sanitizer or libFuzzer report on standard input and prints "OURS|LIBRARY|NONE kind
# site": the kind from its first error line, the site the first stack frame that is neither
# the sanitizer or fuzzer runtime nor a system library. A leak report is OURS when any of its
# leak stacks is ours.
classify_report() {
  awk -v libraries="$1" '
    function runtime_frame(line) {
      if (line ~ /compiler-rt|\/sanitizer_common\/|\/asan\/|\/lsan\/|\/ubsan\/|\/fuzzer\/Fuzzer/) return 1
      if (line ~ / in (__asan|__lsan|__ubsan|__sanitizer|__interceptor_|___interceptor_|fuzzer::|__libc_|_start)/) return 1
      # Frames of the fuzz program without a source line belong to the linked runtime: our
      # code is built with line information.
      if (line ~ /\(\/[^)]*\/fuzz\/[^)\/]*\+0x[0-9a-f]+\)/) return 1
      if (line ~ /\((\/usr)?\/lib[^)]*\/(libc|libm|libpthread|ld-linux[^)\/]*|libstdc\+\+|libgcc_s|libtirpc|libz|libjpeg|libsz|libaec)\.so[^)]*\)/) return 1
      if (line ~ / (csu|stdlib|string|libio|malloc|nptl|signal|sysdeps)\/\.\.\//) return 1
      return 0
    }
    function site_of(line,   s) {
      s = line
      sub(/ \(BuildId: [0-9a-f]+\)$/, "", s)
      # A named frame keeps its module without the offset, an unnamed one the offset.
      if (sub(/^ *#[0-9]+ 0x[0-9a-f]+ in /, "", s)) sub(/\+0x[0-9a-f]+\)$/, ")", s)
      else sub(/^ *#[0-9]+ 0x[0-9a-f]+ +/, "", s)
      gsub(/ /, "_", s)
      return s
    }
    BEGIN { verdict = "NONE"; kind = ""; site = ""; leak = 0; stacks = 0; in_stack = 0; done = 0 }
    kind == "" && (/ERROR: [A-Za-z]*Sanitizer/ || /ERROR: libFuzzer/ || /runtime error:/) {
      k = $0
      if (k ~ /LeakSanitizer/) { leak = 1; kind = "leak" }
      else if (k ~ /libFuzzer: timeout/) kind = "timeout"
      else if (k ~ /libFuzzer: out-of-memory \(malloc/) kind = "malloc-limit"
      else if (k ~ /libFuzzer: out-of-memory/) kind = "rss-limit"
      else if (k ~ /runtime error:/) kind = "undefined-behaviour"
      else if (k ~ /libFuzzer: deadly signal/) kind = "deadly-signal"
      else if (match(k, /Sanitizer: (attempting )?[a-zA-Z-]+/)) { kind = substr(k, RSTART + 11, RLENGTH - 11); sub(/^attempting /, "", kind) }
      else kind = "error"
      verdict = "OURS"  # until a stack frame says otherwise
      next
    }
    # The stack of where a block was allocated, in a report on a bad access to it.
    /(allocated|freed) by thread/ { allocation = 1; in_stack = 0; next }
    /^ *#[0-9]+ 0x/ {
      if (kind == "" || done) next
      if (!in_stack) { in_stack = 1; judged = 0; stacks++ }
      # A crash is judged by its first stack (where it happened) and, when it names one, by
      # the stack that allocated or freed the block (our block misused by the library is our
      # fault); a leak report by each of its stacks (where each leaked block was allocated).
      if (judged || (!leak && stacks > 1 && !allocation)) next
      if (runtime_frame($0)) next
      judged = 1
      s = site_of($0)
      mine = s !~ libraries
      if (!leak && stacks == 1) { verdict = mine ? "OURS" : "LIBRARY"; site = s; if (mine) done = 1 }
      else if (mine) { verdict = "OURS"; site = s; done = 1 }
      else if (leak) { verdict = "LIBRARY"; if (site == "") site = s }
      next
    }
    { in_stack = 0; allocation = 0 }
    END { if (site == "") site = "-"; printf "%s %s %s\n", verdict, (kind == "" ? "-" : kind), site }
  '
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
LIBRARIES=""
if [ -f "tests/fuzz/$TARGET.options" ]; then
  while IFS='=' read -r name value; do
    name=$(echo "$name" | tr -d ' ')
    value=$(echo "$value" | tr -d ' ')
    [ -z "$name" ] || [ "${name:0:1}" = "#" ] && continue
    if [ "$name" = "kivo_library_crashes" ]; then
      LIBRARIES=$value
      continue
    fi
    FLAGS+=("-$name=$value")
  done < "tests/fuzz/$TARGET.options"
fi
[ -f "tests/fuzz/$TARGET.dict" ] && FLAGS+=("-dict=tests/fuzz/$TARGET.dict")
MODULES=""
if [ -n "$LIBRARIES" ]; then
  MODULES=$(library_modules "$LIBRARIES") || exit 2
fi

LOG=$FINDINGS/last-run.log
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$ROOT/tests/fuzz/lsan_libraries.supp:print_suppressions=0}
export KIVO_DATA_DIR=$ROOT/data

if [ -z "$MODULES" ]; then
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
fi

# Library crashes are expected: fuzz in child processes that are restarted after each
# finding, then replay and classify every finding of this run.
STAMP=$FINDINGS/.run-start
touch "$STAMP"
set +e
"$BUILD/fuzz/$TARGET" "${FLAGS[@]}" -fork=1 -ignore_crashes=1 -ignore_ooms=1 -ignore_timeouts=1 \
  -max_total_time="$SECONDS_TO_RUN" -print_final_stats=1 \
  -artifact_prefix="$FINDINGS/" "$@" "$WORK" "${SEEDS[@]}" >"$LOG" 2>&1
set -e
# The fork-mode progress lines: "#RUNS: cov: N ft: N corp: N exec/s ...".
last=$(grep -E '^#[0-9]+: cov: ' "$LOG" | tail -1 || true)
execs=$(echo "$last" | grep -oE '^#[0-9]+' | tr -d '#' || true)
cover=$(echo "$last" | grep -oE 'cov: [0-9]+' | grep -oE '[0-9]+' || true)
features=$(echo "$last" | grep -oE 'ft: [0-9]+' | grep -oE '[0-9]+' || true)
corpus=$(find "$WORK" -type f | wc -l)
if [ -z "$execs" ]; then
  echo "$TARGET: the fuzzer did not run; log $LOG"
  tail -5 "$LOG"
  exit 1
fi

TRIAGE=$FINDINGS/triage.txt
: >"$TRIAGE"
ours=0 library=0 unreproduced=0
while IFS= read -r input; do
  [ -n "$input" ] || continue
  # Some library crashes need what the library kept from an earlier file: a finding that
  # does not show on its first run is run again in the same process.
  verdict=NONE
  for runs in 1 3; do
    set +e
    report=$("$BUILD/fuzz/$TARGET" "${FLAGS[@]}" -runs=$runs "$input" 2>&1)
    set -e
    verdict=$(echo "$report" | classify_report "$MODULES")
    [ "${verdict%% *}" = NONE ] || break
  done
  case ${verdict%% *} in
    OURS) ours=$((ours + 1)) ;;
    LIBRARY) library=$((library + 1)) ;;
    *) unreproduced=$((unreproduced + 1)); verdict="UNREPRODUCED ${verdict#* }" ;;
  esac
  echo "$verdict $(basename "$input")" >>"$TRIAGE"
done < <(find "$FINDINGS" -maxdepth 1 -type f -newer "$STAMP" \( -name 'crash-*' -o -name 'leak-*' -o -name 'oom-*' -o -name 'timeout-*' \) | sort)
rm -f "$STAMP"
sort -o "$TRIAGE" "$TRIAGE"
sites=$(awk '$1 == "LIBRARY" { print $2, $3 }' "$TRIAGE" | sort -u | wc -l)

summary="$TARGET: ${SECONDS_TO_RUN} s, ${execs:-0} runs, coverage ${cover:-0}, features ${features:-0}, corpus $corpus"
summary+=", findings: ours $ours, library $library ($sites distinct kinds and sites)"
[ $unreproduced -gt 0 ] && summary+=", not reproduced alone $unreproduced"
echo "$summary"
if [ $ours -gt 0 ]; then
  echo "findings in our code (triage $TRIAGE):"
  grep '^OURS ' "$TRIAGE" | head -10
  exit 1
fi
exit 0
