#!/usr/bin/env bash
# MP3 and Opus deliveries: the written file is decoded and measured, and the
# true-peak ceiling holds in what a decoder gets back, by ffmpeg's ebur128
# filter. Pink noise swelling twice a second (made the same each time),
# pushed to -9 LUFS under -1 dBTP, makes both encoders overshoot the
# limited mix: each is encoded again lower, and says so. The title tag is
# the mix name, read by ffprobe; the length and rate are the mix's (Opus at
# 48 kHz from a 44.1 kHz track).
#   lossy_ceiling_test.sh SONBUS
set -euo pipefail
sonbus="${1:?usage: lossy_ceiling_test.sh SONBUS}"
scripts="${SONBUS_SCRIPTS:?}"
fail() { echo "FAIL: $*" >&2; exit 1; }
for tool in ffmpeg ffprobe sox; do
  command -v $tool >/dev/null || { echo "SKIP: $tool is missing (scripts/setup.sh installs it)"; exit 77; }
done
work="$(mktemp -d /tmp/sonbus-lossy-XXXXXX)"
trap 'rm -rf "$work"' EXIT
"$scripts/make-demo" "$work/demo" >/dev/null 2>&1 || fail "make-demo failed"
# the demo's mix document and settings, one track of noise
sed -i '/^wavdir/d' "$work/demo/prefs.txt"
printf '1 noise.wav +\nend\n' >"$work/demo/tracks.txt"
sox -R -n -r 44100 -c 2 "$work/demo/noise.wav" synth 8 pinknoise tremolo 2 90 vol 0.5 ||
  fail "sox could not make the noise"

true_peak() {
  ffmpeg -nostats -hide_banner -i "$1" -af ebur128=peak=true -f null - 2>&1 |
    awk '/Summary:/ { s = 1 } s && $1 == "Peak:" { p = $2 } END { print p }'
}
probe() { ffprobe -v error -select_streams a:0 -show_entries "$2" -of csv=p=0 "$1"; }
frames() { ffmpeg -v error -i "$1" -f f32le -c:a pcm_f32le - | wc -c | awk -v c="$2" '{ print $1 / 4 / c }'; }

(cd "$work/demo" && "$sonbus" -q --rate tracks -o plain.wav >/dev/null) || fail "plain render"
plain=$(probe "$work/demo/plain.wav" stream=duration_ts)
for format in mp3 opus; do
  out=$(cd "$work/demo" && "$sonbus" -q --format $format --loudness -9 --ceiling -1) ||
    fail "sonbus --format $format: $out"
  file="$work/demo/Demo-Mix.$format"
  [ -s "$file" ] || fail "no $file"
  grep -q "; written (decoded) " <<<"$out" || fail "$format: no decoded figures: $out"
  grep -Eq "true peak broke the ceiling, so it was encoded again [0-9.]+ dB lower \([234] encodings\)" <<<"$out" ||
    fail "$format: not encoded again: $out"
  peak=$(true_peak "$file")
  awk -v p="$peak" 'BEGIN { exit !(p <= -1.0) }' || fail "$format: ffmpeg's true peak $peak dBTP is over -1"
  title=$(ffprobe -v error -show_entries format_tags=title:stream_tags=title -of csv=p=0 "$file" | tr -d ',\n')
  [ "$title" = "Demo-Mix" ] || fail "$format: title \"$title\""
  rate=$(probe "$file" stream=sample_rate)
  want_rate=44100; [ $format = opus ] && want_rate=48000
  [ "$rate" = "$want_rate" ] || fail "$format at $rate Hz"
  n=$(frames "$file" 2)
  want=$(awk -v p="$plain" -v r="$want_rate" 'BEGIN { printf "%.0f", p * r / 44100 }')
  [ "$n" = "$want" ] || fail "$format decodes to $n frames, not $want"
  echo "ok: $format true peak $peak dBTP, $n frames at $rate Hz, title $title"
done
