#!/usr/bin/env bash
# End to end: pans typed into one strip of the Faders window at two time
# indices, key by key, become two pan points; Store All writes both "pp"
# lines into their index blocks, and the mix pans the track as typed: the
# first pan from the first index's time, the second from the second's.
source "${FADERWERK_TESTS:?}/support/window_lib.sh"
export PATH="${SONBUS_DIR:?}:$PATH"

# A mono DC track of 3 s at half scale, and two time indices (0 s and 2 s).
python3 - "$WORK/dc.wav" <<'PY'
import struct, sys, wave
with wave.open(sys.argv[1], "wb") as w:
    w.setnchannels(1)
    w.setsampwidth(2)
    w.setframerate(8000)
    w.writeframes(struct.pack("<h", 16384) * 24000)
PY
printf 'Pan Mix\n\nt\t0\t0.000\t0\n\nt\t0\t2.000\t0\nend\n' >"$WORK/faders.txt"
printf '1 dc.wav +\nend\n' >"$WORK/tracks.txt"
start_app
recall_item 4  # Recall > "Recall All"
FADERS=$(show_aside f "Faders")

# Strip 1 stands at y 177: its pan field at x 547..587, its pan point
# toggle at x 592..608.
ROW=186
set_pan() {
  click_at "$FADERS" 567 $ROW
  keys_to "$FADERS" End BackSpace BackSpace BackSpace BackSpace
  type_text "$1"
  keys_to "$FADERS" Return
}
select_index() {
  click_at "$FADERS" 40 92
  keys_to "$FADERS" End BackSpace BackSpace BackSpace
  type_text "$1"
  keys_to "$FADERS" Return
}

# Time index 1: the strip's toggle makes the first pan point, then -60 is
# typed into it; time index 2: 70 typed there adds the second point.
select_index 1
click_at "$FADERS" 600 187
set_pan "-60"
select_index 2
set_pan "70"
rm -f "$WORK/faders.txt"
keys_to "$FADERS" "ctrl+s"
wait_file faders.txt

# The pan line of each index block (1-based), as written.
pans_of_block() {
  awk -v n="$1" '/^t\t/ { block++; next } block == n && /^pp\t/ { print }' "$WORK/faders.txt"
}
[ "$(pans_of_block 1)" = "$(printf 'pp\t1\t-60.0')" ] ||
  fail "block 1 holds '$(pans_of_block 1)': $(cat "$WORK/faders.txt")"
[ "$(pans_of_block 2)" = "$(printf 'pp\t1\t70.0')" ] ||
  fail "block 2 holds '$(pans_of_block 2)': $(cat "$WORK/faders.txt")"
grep -q $'^p\t1\t' "$WORK/faders.txt" && fail "the typed pans went to the static pan"

keys_to "$FADERS" "ctrl+m"
wait_file "Pan Mix.wav"
wait_engine_done() {
  for _ in $(seq 100); do
    python3 -c 'import sys, wave; wave.open(sys.argv[1]).getnframes() > 0 or sys.exit(1)' \
      "$WORK/Pan Mix.wav" 2>/dev/null && return 0
    sleep 0.1
  done
  fail "no mix was written"
}
wait_engine_done
# At 1 s the pan is -60, at 2.5 s 70, through the pan law of 3 dB, on a
# DC of 0.5 at 0 dB.
python3 - "$WORK/Pan Mix.wav" <<'PY' || fail "the mix is not panned as typed"
import math, sys, wave
w = wave.open(sys.argv[1])
assert w.getnchannels() == 2 and w.getsampwidth() == 3, (w.getnchannels(), w.getsampwidth())
frames = w.readframes(w.getnframes())
def side(frame, ch):
    i = (frame * 2 + ch) * 3
    v = int.from_bytes(frames[i:i + 3], "little", signed=True)
    return v / 8388608.0
for t, pan in ((1.0, -60), (2.5, 70)):
    p = (pan + 100) / 200
    want = (0.5 * math.cos(math.pi / 2 * p), 0.5 * math.sin(math.pi / 2 * p))
    got = (side(int(t * 8000), 0), side(int(t * 8000), 1))
    if any(abs(a - b) > 1e-4 for a, b in zip(got, want)):
        sys.exit("at %g s: %r, not %r" % (t, got, want))
PY
echo "ok"
