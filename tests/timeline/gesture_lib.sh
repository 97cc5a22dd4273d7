# Helpers for the window tests of the Timeline's editing gestures, sourced
# after window_lib.sh: a project of DC tracks, its store with Ctrl+S, the
# engine's render of it, and the level of the render over a stretch of time.
tab=$'\t'
ENGINE="${FADERWERK_BUILD:?the build folder}/sonbus/sonbus"

# dc_track NAME SECONDS AMPLITUDE: a mono 16-bit track at 8 kHz holding one
# value (0 for silence), so that the mix's level is the automation's.
dc_track() {
  python3 - "$WORK/$1" "$2" "$3" <<'PY'
import struct, sys, wave
w = wave.open(sys.argv[1], "wb")
w.setnchannels(1); w.setsampwidth(2); w.setframerate(8000)
w.writeframes(struct.pack("<h", int(float(sys.argv[3]) * 32767)) * int(8000 * float(sys.argv[2])))
w.close()
PY
}

# The plot of a 900 x 400 Timeline with one legend row: x 46..888 for
# 0..END seconds, y 62..378 for +12 dB .. silence (-60 dB at 354).
x_of() { awk -v t="$1" -v end="$END" 'BEGIN { printf "%d", 46 + t * 842 / end + 0.5 }'; }
y_of() { awk -v db="$1" 'BEGIN { printf "%d", 62 + (12 - db) * 292 / 72 + 0.5 }'; }

# Ctrl+S typed into the Timeline; waits until faders.txt is written again
# and copies it to $WORK/NAME.
store_as() {
  rm -f "$WORK/faders.txt"
  keys_to "$TIMELINE" ctrl+s
  wait_file faders.txt
  cp "$WORK/faders.txt" "$WORK/$1"
}

# Renders the stored project with the engine into $WORK/mix.wav.
render() {
  (cd "$WORK" && "$ENGINE" -q -o "$WORK/mix.wav" >"$WORK/render.log" 2>&1) ||
    fail "the engine failed: $(cat "$WORK/render.log")"
}

# The level of the render's left channel over FROM..TO seconds, in dB
# relative to REF..REF_TO (a stretch whose level the test knows), to 0.1 dB.
level_between() {
  python3 - "$WORK/mix.wav" "$@" <<'PY'
import math, struct, sys, wave
w = wave.open(sys.argv[1], "rb")
rate, n, width, ch = w.getframerate(), w.getnframes(), w.getsampwidth(), w.getnchannels()
data = w.readframes(n)
def rms(t0, t1):
    a, b = int(float(t0) * rate), int(float(t1) * rate)
    s = 0.0
    for i in range(a, b):
        o = (i * ch) * width
        v = int.from_bytes(data[o:o + width], "little", signed=True) / float(1 << (8 * width - 1))
        s += v * v
    return math.sqrt(s / max(1, b - a))
r, ref = rms(sys.argv[2], sys.argv[3]), rms(sys.argv[4], sys.argv[5])
db = round(20 * math.log10(r / ref), 1) if r > 0 and ref > 0 else None
print("-inf" if db is None else "%.1f" % (db if db != 0 else 0.0))
PY
}

# expect_level FROM TO REF REF_TO DB: the render's level over FROM..TO is DB
# relative to REF..REF_TO.
expect_level() {
  local got
  got=$(level_between "$1" "$2" "$3" "$4")
  [ "$got" = "$5" ] || fail "the render's level over $1..$2 s is $got dB, not $5 dB"
}

# Level lines of channel CH with the time of their block: "5.000 -6.00".
points_of() {
  awk -v ch="$1" -F'\t' '
    /^t\t/ { time = $3 + $2 * 60 + $4 / 1000; next }
    $1 == "v" && $2 == ch { printf "%.3f %s\n", time, $3 }
  ' "$2"
}

# undo_restores BEFORE [STEP]: Ctrl+Z typed into the Timeline (the status
# line then says "Undo: STEP" when STEP is given); stores again and checks
# that faders.txt holds exactly the bytes of $WORK/BEFORE.
undo_restores() {
  keys_to "$TIMELINE" ctrl+z
  sleep 0.3
  if [ -n "${2:-}" ]; then
    [ "$(status_text)" = "Undo: $2" ] || fail "after Ctrl+Z the status line says '$(status_text)'"
  fi
  store_as undone.txt
  cmp -s "$WORK/undone.txt" "$WORK/$1" ||
    fail "Ctrl+Z did not restore $1: $(diff "$WORK/$1" "$WORK/undone.txt" | head -20)"
}

# Drags with the left button from (X0, Y0) to (X1, Y1) in steps, in window
# WID (coordinates relative to it, also outside it); with a key such as
# shift held once the button is down when a sixth argument names it (Shift
# at the press itself adds to the selection instead).
drag() {
  local wid="$1" x0="$2" y0="$3" x1="$4" y1="$5" mod="${6:-}" k
  xdotool mousemove --window "$wid" "$x0" "$y0"
  sleep 0.2
  xdotool mousedown 1
  sleep 0.1
  [ -n "$mod" ] && xdotool keydown "$mod"
  for k in 1 2 3 4 5 6 7 8; do
    xdotool mousemove --window "$wid" $((x0 + (x1 - x0) * k / 8)) $((y0 + (y1 - y0) * k / 8))
    sleep 0.05
  done
  sleep 0.2
  xdotool mouseup 1
  [ -n "$mod" ] && xdotool keyup "$mod"
  sleep 0.3
}
