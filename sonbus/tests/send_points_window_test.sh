#!/usr/bin/env bash
# End to end: a reverb send automated from the Effects window at two time
# indices of the Faders window: its "pt" toggle at the first index makes a
# point at the level in effect (the send is off: silence), the slider at
# the second index, pulled to 0 dB, adds the second point there. Store All
# writes both "sp" lines into their blocks, and the mix's reverb stem is
# silent until the second index's time and sounds after it.
source "${FADERWERK_TESTS:?}/support/window_lib.sh"
export PATH="${SONBUS_DIR:?}:$PATH"

# A noise track of 5 s at 8 kHz, time indices at 0 s and 3 s, stems on.
python3 - "$WORK/noise.wav" <<'PY'
import random, struct, sys, wave
random.seed(5)
with wave.open(sys.argv[1], "wb") as w:
    w.setnchannels(1)
    w.setsampwidth(2)
    w.setframerate(8000)
    w.writeframes(b"".join(struct.pack("<h", random.randint(-8000, 8000)) for _ in range(40000)))
PY
printf 'Send Mix\n\nt\t0\t0.000\t0\n\nt\t0\t3.000\t0\nend\n' >"$WORK/faders.txt"
printf '1 noise.wav +\nend\n' >"$WORK/tracks.txt"
# (no dither, so that silence is written as silence)
printf 'dither\t0\nstems\ton\nend\n' >"$WORK/prefs.txt"
start_app
recall_item 4  # Recall > "Recall All"
FADERS=$(show_aside f "Faders")
keys_to "$CONTROL" "ctrl+e"
EFFECTS=$(wait_visible "Effects")
xdotool windowmove --sync "$EFFECTS" 0 400 2>/dev/null || xdotool windowmove "$EFFECTS" 0 400
sleep 0.3
click_raised() {
  xdotool windowraise "$1"
  sleep 0.2
  click_at "$@"
}
select_index() {
  click_raised "$FADERS" 40 92
  keys_to "$FADERS" End BackSpace BackSpace BackSpace
  type_text "$1"
  keys_to "$FADERS" Return
}

# Channel 1 is the Effects window's slot. The reverb send's slider stands
# at x 271..371, y 553..573 (its knob at the left end: the send is off),
# its "pt" toggle at x 372..388.
select_index 1
click_raised "$EFFECTS" 380 563
select_index 2
# the knob dragged to the right end: 0 dB
xdotool windowraise "$EFFECTS"
sleep 0.2
xdotool mousemove --window "$EFFECTS" 312 563 mousedown 1
sleep 0.1
for x in 330 350 368; do xdotool mousemove --window "$EFFECTS" $x 563; sleep 0.05; done
xdotool mouseup 1
sleep 0.3
rm -f "$WORK/faders.txt"
keys_to "$FADERS" "ctrl+s"
wait_file faders.txt

sends_of_block() {
  awk -v n="$1" '/^t\t/ { block++; next } block == n && /^sp\t/ { print }' "$WORK/faders.txt"
}
[ "$(sends_of_block 1)" = "$(printf 'sp\t1\t1\t-144.0')" ] ||
  fail "block 1 holds '$(sends_of_block 1)': $(cat "$WORK/faders.txt")"
[ "$(sends_of_block 2)" = "$(printf 'sp\t1\t1\t0.0')" ] ||
  fail "block 2 holds '$(sends_of_block 2)': $(cat "$WORK/faders.txt")"
grep -q $'^rev\t' "$WORK/faders.txt" && fail "the static send was switched on"

keys_to "$FADERS" "ctrl+m"
wait_file "Send Mix - Reverb.wav"
python3 - "$WORK/Send Mix - Reverb.wav" <<'PY' || fail "the reverb does not follow the send"
import sys, wave
w = wave.open(sys.argv[1])
width, ch, rate = w.getsampwidth(), w.getnchannels(), w.getframerate()
data = w.readframes(w.getnframes())
def energy(t0, t1):
    s = 0.0
    for i in range(int(t0 * rate) * ch, int(t1 * rate) * ch):
        v = int.from_bytes(data[i * width:(i + 1) * width], "little", signed=True)
        s += float(v) * v
    return s
if energy(0, 2.99) != 0:
    sys.exit("the reverb sounds before 3 s")
if not energy(3.1, 4) > 0:
    sys.exit("the reverb is silent after 3 s")
PY
echo "ok"
