#!/usr/bin/env bash
# End to end: the mix the editor makes (Ctrl+M, the engine's own choice of
# threads) has the bytes of the same project rendered on one thread and on
# three from the command line. The demo project, made 16-bit with dither,
# runs every stage that works across channels or threads: strips grouped
# for their filters and compressors, a submix, both reverbs, the meters and
# the dither.
source "${FADERWERK_TESTS:?}/support/window_lib.sh"

"${SONBUS_SCRIPTS:?}/make-demo" "$WORK" >/dev/null 2>&1 || fail "make-demo failed"
export PATH="${SONBUS_DIR:?}:$PATH"
# every render stamped with one time (a WAV mix's broadcast chunk carries
# it), so that the editor's mix and the command line's compare byte for byte
export SOURCE_DATE_EPOCH=1798718400
sed -i 's/^outbits\t24$/outbits\t16/' "$WORK/prefs.txt"
grep -q "^outbits.16$" "$WORK/prefs.txt" || fail "could not set 16-bit output"
grep -q "^dither.1$" "$WORK/prefs.txt" || fail "the demo has no dither"

start_app
recall_item 4  # Recall > "Recall All"
keys_to "$CONTROL" "ctrl+m"
wait_file Demo-Mix.wav
[ "$(soxi -b "$WORK/Demo-Mix.wav")" = 16 ] || fail "the mix is not 16-bit"

# the files Mix stored are what the command line renders
for threads in 1 3; do
  (cd "$WORK" && sonbus -q -j "$threads" -o "threads-$threads.wav" >/dev/null 2>&1) ||
    fail "sonbus -j $threads failed"
  cmp -s "$WORK/Demo-Mix.wav" "$WORK/threads-$threads.wav" ||
    fail "the editor's mix differs from the one rendered on $threads thread(s)"
done
echo "ok"
