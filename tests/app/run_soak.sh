#!/usr/bin/env bash
# Runs the soak test program in a real window under a virtual X display. Exits 77 (skipped)
# when there are no sample products or no X server can be started.
#   run_soak.sh PROGRAM SAMPLE_FOLDER
set -uo pipefail
program=$1
samples=$2
if [ ! -f "$samples/GW1AM2_201207031905_234A_L1SGBTBR_2220220.h5" ]; then
  echo "SKIP: no generated sample products in $samples"
  exit 77
fi
if ! command -v xvfb-run >/dev/null; then
  echo "SKIP: xvfb-run is not installed, so no X server can be started"
  exit 77
fi
screen="-screen 0 1280x1024x24"
if ! timeout 60 xvfb-run -a -s "$screen" true >/dev/null 2>&1; then
  echo "SKIP: no X server could be started (xvfb-run -a -s \"$screen\" true failed)"
  exit 77
fi
# The sanitizer's own bookkeeping must not pass for the program's memory: its quarantine of
# freed blocks (256 MB by default) scatters long-lived blocks over ever more pages, and
# allocation stacks unwound through the system libraries, which keep no frame pointers, end in
# garbage that makes every stack a new one in its stack store. A smaller quarantine and stacks
# two frames deep keep both steady; leaks are still found (rerun with a deeper
# malloc_context_size to see where one was made).
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}quarantine_size_mb=32:malloc_context_size=2"
exec timeout 1200 xvfb-run -a -s "$screen" env QT_QPA_PLATFORM=xcb "$program"
