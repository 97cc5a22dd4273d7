#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for SECONDS
# (default 60), starting from the fixtures as seed corpus (tests/fixtures/seeds
# holds every key with every slot form: scripts/make-fuzz-seeds). Any crash,
# sanitizer finding or broken property fails the run; the input that found
# it is kept under build-fuzz/artifacts/ (turn it into a regression fixture).
#   scripts/fuzz.sh [SECONDS]
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-60}"
build="${FADERWERK_FUZZ_BUILD_DIR:-$root/build-fuzz}"

if ! CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DFADERWERK_FUZZ=ON \
      -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null ||
   ! cmake --build "$build" -j"$(nproc)" >"$build.log" 2>&1; then
  cat "$build.log" 2>/dev/null | tail -30
  echo "fuzz build failed"
  echo "0 passed, 1 failed"
  exit 1
fi

mkdir -p "$build/artifacts"
passed=0
failed=0
for target in mix_document prefs tracks scrub store_idempotent project; do
  corpus="$build/corpus/$target"
  mkdir -p "$corpus"
  seeds=()
  for d in "$root/tests/fixtures" "$root/tests/fixtures/regressions/$target"; do
    [ -d "$d" ] && seeds+=("$d")
  done
  echo "=== fuzz_$target for ${seconds}s"
  # Regression inputs first: each must pass on its own.
  if [ -d "$root/tests/fixtures/regressions/$target" ]; then
    if ! "$build/fuzz/fuzz_$target" "$root/tests/fixtures/regressions/$target"/* \
         >"$build/fuzz_$target.log" 2>&1; then
      tail -40 "$build/fuzz_$target.log"
      failed=$((failed + 1)); continue
    fi
  fi
  if "$build/fuzz/fuzz_$target" "$corpus" "${seeds[@]}" -max_total_time="$seconds" \
       -close_fd_mask=1 -timeout=10 -rss_limit_mb=4096 \
       -artifact_prefix="$build/artifacts/$target-" >"$build/fuzz_$target.log" 2>&1; then
    tail -2 "$build/fuzz_$target.log"
    passed=$((passed + 1))
  else
    tail -60 "$build/fuzz_$target.log"
    failed=$((failed + 1))
  fi
done
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
