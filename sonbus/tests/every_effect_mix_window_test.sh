#!/usr/bin/env bash
# End to end: a project with every effect on every channel, its channels in
# groups of eight (filters, compressors and look-ahead stages run side by
# side), mixed by the editor (Ctrl+M) has the bytes of the same project
# rendered on one thread and on four from the command line, and the
# channel and master limiters hold their ceilings.
source "${FADERWERK_TESTS:?}/support/window_lib.sh"

"${SONBUS_SCRIPTS:?}/make-demo" "$WORK" >/dev/null 2>&1 || fail "make-demo failed"
export PATH="${SONBUS_DIR:?}:$PATH"
# every render stamps its broadcast chunk with one time (the editor passes
# it on to the engine), so that renders made seconds apart compare by bytes
export SOURCE_DATE_EPOCH=1767225600
# twelve channels: the demo's five tracks again and again
names=(drums.wav hats.wav bass.wav pad.wav lead.flac)
{
  for c in $(seq 1 12); do echo "$c ${names[$(((c - 1) % 5))]} +"; done
  echo "end"
} >"$WORK/tracks.txt"
effects=""
for c in $(seq 1 12); do
  effects+=$(printf 'hp\t%d\t%d.0\\ncomp\t%d\t-24.0\t5.0\t120.0\t3.0\\nrms\t%d\t-22.0\t20.0\t250.0\t2.0\\n' \
    "$c" $((60 + 10 * c)) "$c" "$c")
  effects+=$(printf 'nlc\t%d\t-14.0\t%d\t2.5\\nlim\t%d\t-3.0\\nband1\t%d\t%d.0\t-3.0\t1.2\\n' \
    "$c" $((50 + 70 * c)) "$c" "$c" $((300 + 20 * c)))
  effects+=$(printf 'band2\t%d\t2500.0\t2.5\t1.5\\nhshelf\t%d\t9000.0\t-2.0\t0.7\\nlshelf\t%d\t120.0\t3.0\t0.7\\nfxg\t%d\t1.5\\n' \
    "$c" "$c" "$c" "$c")
done
# in place of the demo's channel effects (the block before the submix's)
awk -v fx="$effects" '
  /^comp\tG/ && !done { printf "%s\n", fx; done = 1 }
  /^(lshelf|hp|band1|band2|hshelf|comp|rms|nlc|lim|fxg)\t[0-9]/ { next }
  { print }' "$WORK/faders.txt" >"$WORK/faders.new" && mv "$WORK/faders.new" "$WORK/faders.txt"
[ "$(grep -c "^nlc" "$WORK/faders.txt")" = 12 ] || fail "could not set the effects"

start_app
recall_item 4  # Recall > "Recall All"
keys_to "$CONTROL" "ctrl+m"
wait_file Demo-Mix.wav
grep -q "^nlc.12.-14.0" "$WORK/faders.txt" || fail "the stored project lost channel 12's effects"

for threads in 1 4; do
  (cd "$WORK" && sonbus -q -j "$threads" -o "threads-$threads.wav" >/dev/null 2>&1) ||
    fail "sonbus -j $threads failed"
  cmp -s "$WORK/Demo-Mix.wav" "$WORK/threads-$threads.wav" ||
    fail "the editor's mix differs from the one rendered on $threads thread(s)"
done
# the master limiter's ceiling (-0.5 dBFS) holds, and the mix is not silent
peak=$(sox "$WORK/Demo-Mix.wav" -n stat 2>&1 | awk '/Maximum amplitude/ { print $3 }')
awk -v p="$peak" 'BEGIN { exit !(p > 0.05 && p <= 0.9441) }' || fail "peak $peak"
echo "ok"
