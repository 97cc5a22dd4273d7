#!/usr/bin/env bash
# A mix that clips and misses its target, as a user makes it: the demo with
# channel 1 raised to +12 dB, a -6 LUFS target and stems. Ctrl+M: the
# "Mix Report" window opens and holds what the engine found (its "Copy"
# puts it on the clipboard): the file, "MISSED" and why, the stems' clipped
# samples as the engine counted them; the status line flags the trouble
# instead of a plain success; Escape closes the report. In the Faders
# window the clip light of channel 1's strip is lit, channel 2's is not.
source "${FADERWERK_TESTS:?}/support/window_lib.sh"

"${SONBUS_SCRIPTS:?}/make-demo" "$WORK" >/dev/null 2>&1 || fail "make-demo failed"
export PATH="${SONBUS_DIR:?}:$PATH"
sed -i 's/^v\t1\t-3.00$/v\t1\t12.00/' "$WORK/faders.txt"
grep -q "^v	1	12.00$" "$WORK/faders.txt" || fail "the demo's channel 1 line was not found"
sed -i 's/^end$/loudness\t-6\nstems\nend/' "$WORK/prefs.txt"

start_app
keys_to "$CONTROL" "ctrl+m"
REPORT=$(wait_visible "Mix Report")
[ -s "$WORK/Demo-Mix.wav" ] || fail "no mix was written"

status=$(status_text)
echo "status: $status" >&2
case "$status" in
  "Mixed Demo-Mix.wav: "*"MISSED the target by "*" LU"*"stems clipped ("*"1 strip clipped"*"see the report") ;;
  *) fail "the status line does not flag the trouble: $status" ;;
esac

xdotool windowmove --sync "$REPORT" 20 260 2>/dev/null || true
sleep 0.3
click_at "$REPORT" 465 307  # "Copy"
report=$(selection_text CLIPBOARD)
echo "$report" >&2
grep -qx "File	Demo-Mix.wav" <<<"$report" || fail "the report does not name the file"
grep -q "^Target	MISSED by [0-9.]* LU, because the limiter had to reduce the peaks$" <<<"$report" ||
  fail "the report does not say the target was missed"
# the stem of the channels that feed no submix clips: the engine's own count
clipped=$(sed -n 's/^Stem Demo-Mix - direct.wav: .*, \([0-9]*\) clipped samples.*/\1/p' "$WORK/app.log")
[ -n "$clipped" ] && [ "$clipped" -gt 0 ] || fail "the engine reported no clipped stem"
shown=$(echo "$clipped" | sed ':a;s/\B[0-9]\{3\}\>/,&/;ta')
grep -q "^Stem [0-9]*	Demo-Mix - direct.wav: .*, ${shown} samples clipped$" <<<"$report" ||
  fail "the report does not show the stem's $clipped clipped samples"

# the strip that clipped: channel 1 at +12 dB
grep -q "^Strip clipped	channel 1 (drums.wav): [0-9,]* samples beyond full scale, peak +[0-9.]* dBFS$" <<<"$report" ||
  fail "the report does not name channel 1's strip as clipped"

keys_to "$REPORT" Escape
wait_hidden "Mix Report"

# the strips' clip lights: the colour at the middle of each light
FADERS=$(show_aside f "Faders")
xdotool windowmove --sync "$FADERS" 0 0 2>/dev/null || true
sleep 0.5
import -window "$FADERS" "$WORK/faders.png" 2>/dev/null || fail "no screenshot of the Faders window"
light() { convert "$WORK/faders.png" -format "%[pixel:p{693,$((187 + 30 * ($1 - 1)))}]" info:; }
echo "lights: strip 1 $(light 1), strip 2 $(light 2)" >&2
red() { awk -F'[(),]' '{ exit !($2 > 180 && $3 < 90 && $4 < 90) }' <<<"$1"; }
red "$(light 1)" || fail "channel 1's clip light is not lit: $(light 1)"
red "$(light 2)" && fail "channel 2's clip light is lit: $(light 2)"
echo "ok"
