#!/usr/bin/env bash
# End to end: a loudness delivery the editor makes (Ctrl+M, the engine's
# own choice of threads) has the bytes, mix and stems alike, of the same
# project rendered on one, two and four threads from the command line. The
# demo project, 16-bit with dither, its buses' stems, and a target loud
# enough under a low ceiling that the true-peak limiter works: the second
# pass runs every one of its steps (gain, limiter, dither, files, meters).
source "${FADERWERK_TESTS:?}/support/window_lib.sh"

"${SONBUS_SCRIPTS:?}/make-demo" "$WORK" >/dev/null 2>&1 || fail "make-demo failed"
export PATH="${SONBUS_DIR:?}:$PATH"
# every render stamped with one time (a WAV file's broadcast chunk carries
# it), so that the editor's files and the command line's compare byte for
# byte
export SOURCE_DATE_EPOCH=1798718400
sed -i 's/^outbits\t24$/outbits\t16/' "$WORK/prefs.txt"
grep -q "^outbits.16$" "$WORK/prefs.txt" || fail "could not set 16-bit output"
grep -q "^dither.1$" "$WORK/prefs.txt" || fail "the demo has no dither"
# the delivery's lines before the file's "end"
sed -i 's/^end$/loudness\t-9.0\nceiling\t-3.0\nstems\nend/' "$WORK/prefs.txt"
grep -q "^loudness.-9.0$" "$WORK/prefs.txt" || fail "could not set the target"

start_app
recall_item 4  # Recall > "Recall All"
keys_to "$CONTROL" "ctrl+m"
wait_file Demo-Mix.wav
[ "$(soxi -b "$WORK/Demo-Mix.wav")" = 16 ] || fail "the mix is not 16-bit"
stems=("$WORK"/Demo-Mix\ -\ *.wav)
[ -f "${stems[0]}" ] || fail "the mix has no stems"

for threads in 1 2 4; do
  out="$WORK/threads-$threads"
  mkdir -p "$out"
  (cd "$WORK" && sonbus -j "$threads" -o "$out/Demo-Mix.wav" >"$out/summary.txt" 2>&1) ||
    fail "sonbus -j $threads failed: $(cat "$out/summary.txt")"
  grep -q "true-peak limiter held the ceiling" "$out/summary.txt" ||
    fail "the limiter did not work: $(cat "$out/summary.txt")"
  cmp -s "$WORK/Demo-Mix.wav" "$out/Demo-Mix.wav" ||
    fail "the editor's mix differs from the one rendered on $threads thread(s)"
  for stem in "${stems[@]}"; do
    cmp -s "$stem" "$out/$(basename "$stem")" ||
      fail "the stem $(basename "$stem") differs on $threads thread(s)"
  done
done
echo "ok"
