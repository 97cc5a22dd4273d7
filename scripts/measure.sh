#!/usr/bin/env bash
# Measures the editor as a user meets it, on an Xvfb display of its own:
#  - time from start to the control window being shown (median of 5 starts);
#  - peak resident memory after recalling the full project (all 512 indices
#    and 144 points active, every effect on), read from /proc (VmHWM).
# Then runs the store/recall/refresh benchmarks, which print their ratios.
#   scripts/measure.sh
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${FADERWERK_BUILD_DIR:-$root/build}"
"$root/scripts/setup.sh"
"$root/scripts/build.sh"

source "$root/scripts/xvfb.sh"
start_scratch_session faderwerk-measure
work="$WORK"

wait_control() {
  for _ in $(seq 2000); do
    if xdotool search --onlyvisible --name '^(.* - )?Faderwerk$' 2>/dev/null | head -1; then return 0; fi
    sleep 0.005
  done
  return 1
}

times=()
for _ in 1 2 3 4 5; do
  start=$(date +%s%N)
  (cd "$work" && exec "$build/faderwerk") >/dev/null 2>&1 &
  APP_PID=$!
  wait_control >/dev/null
  end=$(date +%s%N)
  times+=($(( (end - start) / 1000000 )))
  kill "$APP_PID"; wait "$APP_PID" 2>/dev/null || true; APP_PID=""
done
startup=$(printf '%s\n' "${times[@]}" | sort -n | sed -n 3p)
echo "start to control window shown: ${startup} ms (median of 5: ${times[*]})"

"$build/bench/faderwerk_bench" --write-full-project "$work"
echo "full project faders.txt: $(stat -c %s "$work/faders.txt") bytes"
(cd "$work" && exec "$build/faderwerk") >/dev/null 2>&1 &
APP_PID=$!
wid=$(wait_control)
before=$(awk '/VmHWM/ {print $2}' "/proc/$APP_PID/status")
# "Recall Faders / Effects": first item of the Recall menu button.
xdotool mousemove --window "$wid" 305 90 click 1
sleep 0.4
xdotool mousemove --window "$wid" 325 110 click 1
sleep 3
after=$(awk '/VmHWM/ {print $2}' "/proc/$APP_PID/status")
echo "peak resident memory: ${before} KiB after start, ${after} KiB after recalling the full project (target < 49152 KiB)"

"$build/bench/faderwerk_bench" --benchmark_min_time=0.2
