#!/usr/bin/env bash
# Loudness targets checked with an independent meter, ffmpeg's ebur128
# filter: a stereo 1 kHz sine at -23 dBFS delivered at -16 LUFS (WAV and
# FLAC), the demo at -14, -23 and -24, and a mix whose gain would break the
# ceiling, limited under it (and with gain only, lowered under it, the miss
# reported). Each lands within 0.1 LU of its target, by the engine's own
# summary and by ffmpeg. A mono mix is measured as one channel
# (ffmpeg's default) or, with "dualmono" in prefs.txt or --dual-mono, as
# dual mono (ffmpeg's dualmono=true).
#   loudness_known_answers_test.sh SONBUS
set -euo pipefail
sonbus="${1:?usage: loudness_known_answers_test.sh SONBUS}"
scripts="${SONBUS_SCRIPTS:?}"
fail() { echo "FAIL: $*" >&2; exit 1; }
for tool in ffmpeg sox; do
  command -v $tool >/dev/null || { echo "SKIP: $tool is missing (scripts/setup.sh installs it)"; exit 77; }
done
work="$(mktemp -d /tmp/sonbus-loudness-XXXXXX)"
trap 'rm -rf "$work"' EXIT

# "I LUFS" and "true peak dBTP" of a file, as ffmpeg measures them, with
# the filter's options in meter_options (none: its defaults).
meter_options=""
measure() {
  ffmpeg -nostats -hide_banner -i "$1" -af "ebur128=peak=true$meter_options" -f null - 2>&1 |
    awk '/Summary:/ { s = 1 } s && $1 == "I:" { i = $2 } s && $1 == "Peak:" { p = $2 } END { print i, p }'
}
# within LIMIT of WANT (absolute difference)
near() { awk -v a="$1" -v b="$2" -v d="$3" 'BEGIN { x = a - b; if (x < 0) x = -x; exit !(x <= d) }'; }
at_most() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a <= b) }'; }

# One delivery: renders with ARGS in DIR, checks FILE by ffmpeg and the
# summary's "written" figure against TARGET.
deliver() {
  local dir="$1" file="$2" target="$3" ceiling="$4"; shift 4
  local out
  out=$(cd "$dir" && "$sonbus" -q --loudness "$target" --ceiling "$ceiling" "$@") ||
    fail "sonbus --loudness $target $* in $dir: $out"
  local written
  written=$(sed -n 's/^Delivery: .*; written \(-*[0-9.]*\) LUFS.*/\1/p' <<<"$out")
  [ -n "$written" ] || fail "no delivery line: $out"
  near "$written" "$target" 0.1 || fail "the summary says $written LUFS for $target: $out"
  read -r lufs peak < <(measure "$dir/$file")
  near "$lufs" "$target" 0.1 || fail "ffmpeg measures $lufs LUFS in $file for $target"
  at_most "$peak" "$ceiling" || fail "ffmpeg measures a true peak of $peak dBTP in $file over $ceiling"
  echo "$file at $target LUFS: summary $written, ffmpeg $lufs LUFS, true peak $peak dBTP"
  last_output="$out"
}

# The sine.
mkdir "$work/sine"
sox -n -r 48000 -c 2 -b 24 "$work/sine/sine.wav" synth 5 sine 1000 vol -23dB
printf 'Sine\nend\n' >"$work/sine/faders.txt"
printf '1 sine.wav +\nend\n' >"$work/sine/tracks.txt"
deliver "$work/sine" Sine.wav -16 -1
grep -q "no limiting" <<<"$last_output" || fail "the sine needs no limiter: $last_output"
deliver "$work/sine" Sine.flac -16 -1 --format flac

# A mono sine in a mono mix: one channel by default, as ffmpeg measures it
# by default; dual mono by the prefs.txt key or the option, as ffmpeg's
# dualmono=true does, which reads the one-channel figure 3 LU higher.
mkdir "$work/mono"
sox -n -r 48000 -c 1 -b 24 "$work/mono/sine.wav" synth 5 sine 1000 vol -23dB
printf 'Mono\nend\n' >"$work/mono/faders.txt"
printf '1 sine.wav +\nend\n' >"$work/mono/tracks.txt"
printf 'mono\nend\n' >"$work/mono/prefs.txt"
out=$(cd "$work/mono" && "$sonbus" -q) || fail "mono: $out"
summary_lufs=$(sed -n 's/.*, \(-*[0-9.]*\) LUFS measured as mono,.*/\1/p' <<<"$out")
[ -n "$summary_lufs" ] || fail "the summary does not say the mono mix was measured as mono: $out"
read -r lufs _ < <(measure "$work/mono/Mono.wav")
near "$summary_lufs" "$lufs" 0.1 || fail "mono: the summary says $summary_lufs LUFS, ffmpeg $lufs"
echo "mono mix without a target: summary $summary_lufs, ffmpeg $lufs LUFS"
deliver "$work/mono" Mono.wav -19 -1
grep -q "^Delivery: target -19.0 LUFS, ceiling -1.0 dBTP, loudness measured as mono;" <<<"$last_output" ||
  fail "the delivery line does not name the mode: $last_output"
meter_options=":dualmono=true"
deliver "$work/mono" Mono.wav -16 -1 --dual-mono
grep -q "loudness measured as dual mono;" <<<"$last_output" || fail "no dual mono: $last_output"
printf 'mono\ndualmono\nend\n' >"$work/mono/prefs.txt"
deliver "$work/mono" Mono.wav -16 -1
grep -q "LUFS measured as dual mono, true peak" <<<"$last_output" || fail "no dual mono: $last_output"
meter_options=""
read -r lufs _ < <(measure "$work/mono/Mono.wav")
near "$lufs" -19 0.1 || fail "dual mono at -16 LUFS measures $lufs LUFS as one channel, not -19"

# The demo.
"$scripts/make-demo" "$work/demo" >/dev/null 2>&1 || fail "make-demo failed"
for target in -14 -23 -24; do deliver "$work/demo" Demo-Mix.wav "$target" -1; done

# Bright bursts whose gain would break the ceiling: limited under it.
mkdir "$work/bursts"
sox -n -r 48000 -c 2 -b 24 "$work/bursts/quiet.wav" synth 0.45 whitenoise vol -30dB highpass 4000
sox -n -r 48000 -c 2 -b 24 "$work/bursts/burst.wav" synth 0.05 whitenoise vol -12dB highpass 4000
sox "$work/bursts/quiet.wav" "$work/bursts/burst.wav" "$work/bursts/noise.wav" repeat 7
printf 'Bursts\nend\n' >"$work/bursts/faders.txt"
printf '1 noise.wav +\nend\n' >"$work/bursts/tracks.txt"
out=$(cd "$work/bursts" && "$sonbus" -q --loudness -12 --ceiling -1) || fail "bursts: $out"
grep -q "the true-peak limiter held the ceiling" <<<"$out" || fail "the bursts need the limiter: $out"
read -r lufs peak < <(measure "$work/bursts/Bursts.wav")
at_most "$peak" -1 || fail "ffmpeg measures a true peak of $peak dBTP over the ceiling"
echo "bursts: ffmpeg $lufs LUFS, true peak $peak dBTP"
# The same with gain only: never limited, the gain lowered under the
# ceiling and the miss reported, the ceiling held by ffmpeg's meter too.
out=$(cd "$work/bursts" && "$sonbus" -q --loudness -12 --ceiling -1 --gain-only) || fail "gain only: $out"
grep -q "limiter held" <<<"$out" && fail "gain only went through the limiter: $out"
grep -q "no limiting; written .*; MISSED the target by [0-9.]* LU, because the target's gain would put the true peak above the ceiling (gain only: never limited)" <<<"$out" ||
  fail "gain only does not report the miss: $out"
read -r lufs peak < <(measure "$work/bursts/Bursts.wav")
at_most "$peak" -1 || fail "gain only: ffmpeg measures a true peak of $peak dBTP over the ceiling"
awk -v p="$peak" 'BEGIN { exit !(p >= -1.5) }' || fail "gain only: a true peak of $peak dBTP is not the most the ceiling allows"
echo "bursts, gain only: ffmpeg $lufs LUFS, true peak $peak dBTP"
echo "loudness known answers: all passed"
