#!/usr/bin/env bash
# The loudness report (loudness range, highest momentary and short-term
# loudness) checked with an independent meter, ffmpeg's ebur128 filter, on
# a few signals: steps of loudness, short bursts in a quiet bed at 44.1 kHz
# (a length that is no whole number of 100 ms steps), a mono mix, and the
# demo. The range within 0.5 LU (the two meters take the 3 s blocks of the
# range at different steps: 1 s and 100 ms), the maxima within 0.1 LU. The
# noise is sox's repeatable one (-R), so that every run measures the same.
#   loudness_report_test.sh SONBUS
set -euo pipefail
sonbus="${1:?usage: loudness_report_test.sh SONBUS}"
scripts="${SONBUS_SCRIPTS:?}"
fail() { echo "FAIL: $*" >&2; exit 1; }
for tool in ffmpeg sox; do
  command -v $tool >/dev/null || { echo "SKIP: $tool is missing (scripts/setup.sh installs it)"; exit 77; }
done
work="$(mktemp -d /tmp/sonbus-loudness-report-XXXXXX)"
trap 'rm -rf "$work"' EXIT

# "LRA maxM maxS" of a file by ffmpeg, at full precision (its metadata,
# one set per 100 ms step).
ffmpeg_report() {
  ffmpeg -nostats -hide_banner -i "$1" -af ebur128=metadata=1,ametadata=mode=print:file=- \
    -f null - 2>/dev/null |
    awk -F= '/lavfi.r128.M=/ { if (m == "" || $2 + 0 > m + 0) m = $2 }
             /lavfi.r128.S=/ { if (s == "" || $2 + 0 > s + 0) s = $2 }
             /lavfi.r128.LRA=/ { l = $2 }
             END { print l, m, s }'
}
near() { awk -v a="$1" -v b="$2" -v d="$3" 'BEGIN { x = a - b; if (x < 0) x = -x; exit !(x <= d) }'; }

# Renders the project in DIR and holds its report against ffmpeg's of FILE.
check() {
  local dir="$1" file="$2" out
  out=$(cd "$dir" && "$sonbus" -q) || fail "sonbus in $dir: $out"
  local line
  line=$(grep '^Loudness: ' <<<"$out") || fail "no loudness line in $dir: $out"
  local lra mm ms
  read -r lra mm ms < <(sed -n 's/^Loudness: range \(-*[0-9.]*\) LU, max momentary \(-*[0-9.]*\) LUFS, max short-term \(-*[0-9.]*\) LUFS$/\1 \2 \3/p' <<<"$line")
  [ -n "${ms:-}" ] || fail "the loudness line of $dir has no figures: $line"
  local f_lra f_mm f_ms
  read -r f_lra f_mm f_ms < <(ffmpeg_report "$dir/$file")
  near "$lra" "$f_lra" 0.5 || fail "$file: range $lra LU, ffmpeg $f_lra"
  near "$mm" "$f_mm" 0.1 || fail "$file: max momentary $mm LUFS, ffmpeg $f_mm"
  near "$ms" "$f_ms" 0.1 || fail "$file: max short-term $ms LUFS, ffmpeg $f_ms"
  echo "$file: range $lra ($f_lra) LU, max momentary $mm ($f_mm), max short-term $ms ($f_ms) LUFS"
}

project() {  # DIR NAME TRACK [prefs lines]
  local dir="$1" name="$2" track="$3"; shift 3
  printf '%s\nend\n' "$name" >"$dir/faders.txt"
  printf '1 %s +\nend\n' "$track" >"$dir/tracks.txt"
  printf '%s' "$*" >"$dir/prefs.txt"
  [ -s "$dir/prefs.txt" ] || rm "$dir/prefs.txt"
}

# Steps: a quiet sine, pink noise, a louder low sine.
mkdir "$work/steps"
sox -R -n -r 48000 -c 2 -b 24 "$work/a.wav" synth 4 sine 1000 vol -30dB
sox -R -n -r 48000 -c 2 -b 24 "$work/b.wav" synth 2 pinknoise vol -12dB
sox -R -n -r 48000 -c 2 -b 24 "$work/c.wav" synth 6 sine 300 vol -20dB
sox -R "$work/a.wav" "$work/b.wav" "$work/c.wav" "$work/steps/steps.wav"
project "$work/steps" Steps steps.wav
check "$work/steps" Steps.wav

# Bursts of bright noise in a quiet bed, 44.1 kHz, 7.35 s.
mkdir "$work/bursts"
sox -R -n -r 44100 -c 2 -b 24 "$work/q.wav" synth 0.8 whitenoise vol -40dB
sox -R -n -r 44100 -c 2 -b 24 "$work/l.wav" synth 0.25 whitenoise vol -10dB highpass 2000
sox -R "$work/q.wav" "$work/l.wav" "$work/q.wav" "$work/q.wav" "$work/l.wav" "$work/bursts/b1.wav"
sox -R "$work/bursts/b1.wav" "$work/bursts/bursts.wav" repeat 2 trim 0 7.35
project "$work/bursts" Bursts bursts.wav
check "$work/bursts" Bursts.wav

# A mono mix of a tremolo: measured as one channel, as ffmpeg does.
mkdir "$work/mono"
sox -R -n -r 48000 -c 1 -b 24 "$work/mono/trem.wav" synth 9 pinknoise vol -14dB tremolo 0.3 90
project "$work/mono" Mono trem.wav $'mono\nend\n'
check "$work/mono" Mono.wav

# The demo.
"$scripts/make-demo" "$work/demo" >/dev/null 2>&1 || fail "make-demo failed"
check "$work/demo" Demo-Mix.wav
echo "loudness report: all passed"
