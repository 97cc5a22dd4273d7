#!/usr/bin/env bash
# --analyze measures and writes nothing: the project folder and the mix
# folder are as they were, byte for byte (names, sizes, contents, modes,
# times, the folders' own times), and strace sees no file opened for
# writing, created, renamed, linked or removed. Checked with an earlier mix
# and stems in place (one made read-only), the leftovers of a killed render
# (a journal and a temporary, which a render would clear away), a target
# with stems, a mono mix, a named output, a failing analysis and an
# interrupted one.
#   analyze_test.sh SONBUS
set -euo pipefail
sonbus="${1:?usage: analyze_test.sh SONBUS}"
fail() { echo "FAIL: $*" >&2; exit 1; }
for tool in strace sox sha256sum; do
  command -v $tool >/dev/null || { echo "SKIP: $tool is missing (scripts/setup.sh installs it)"; exit 77; }
done
strace -qq -o /dev/null true 2>/dev/null || { echo "SKIP: strace may not trace here"; exit 77; }
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
work="$(mktemp -d /tmp/sonbus-analyze-XXXXXX)"
trap 'chmod -R u+w "$work"; rm -rf "$work"' EXIT
proj="$work/proj" mixes="$work/mixes"
mkdir "$proj" "$mixes"
sox -n -r 48000 -c 2 -b 24 "$proj/drums.wav" synth 4 pinknoise vol -18dB
sox -n -r 48000 -c 1 -b 24 "$proj/bass.wav" synth 4 sine 80 vol -12dB
printf 'Song\nsub\t1\t1\nend\n' >"$proj/faders.txt"
printf '1 drums.wav +\n2 bass.wav +\nend\n' >"$proj/tracks.txt"
printf 'mixdir\t%s\nstems\nend\n' "$mixes" >"$proj/prefs.txt"
(cd "$proj" && "$sonbus" -q >/dev/null) || fail "the first render failed"
chmod a-w "$mixes/Song.wav"
# what a render killed while placing its files leaves behind
printf 'a journal of a render that was killed\n' >"$mixes/.sonbus-placement.faderwerk-999999-1.journal"
printf 'half a mix\n' >"$mixes/.Song.wav.faderwerk-999999-1.AbCdEf"

snapshot() {
  for d in "$proj" "$mixes"; do
    stat -c '%n %s %a %i %Y.%y' "$d"
    find "$d" -mindepth 1 -printf '%p %s %m %i %T@\n' | sort
    find "$d" -mindepth 1 -type f -exec sha256sum {} + | sort
  done
}
before="$(snapshot)"
[ "$(ls "$mixes" | wc -l)" -ge 2 ] || fail "the first render left no stems: $(ls -A "$mixes")"

# analyze ARGS...: runs the analysis traced, checks the folders and the
# calls; the output in $out.
analyze() {
  local status=0
  out=$(cd "$proj" && strace -f -qq -o "$work/trace" \
          -e trace=open,openat,creat,rename,renameat,renameat2,link,linkat,symlink,symlinkat,unlink,unlinkat,mkdir,mkdirat,truncate,ftruncate \
          "$sonbus" --analyze -q "$@" 2>&1) || status=$?
  [ "$(snapshot)" = "$before" ] || { diff <(echo "$before") <(snapshot) >&2 || true; fail "--analyze $* changed a folder"; }
  if grep -E 'O_WRONLY|O_RDWR|O_CREAT|O_TMPFILE|O_TRUNC|^[0-9]+ +(creat|rename|link|symlink|unlink|mkdir|truncate|ftruncate)' "$work/trace" |
     grep -v -E '"/dev/(null|tty|pts)|/proc/'; then
    fail "--analyze $* wrote (the calls above)"
  fi
  return $status
}

analyze || fail "--analyze: $out"
grep -q '^Analyzed .*/Song.wav (nothing written): 0:04.000 (48000 Hz, 24-bit stereo)' <<<"$out" || fail "no analysis line: $out"
grep -q '^Stem .*/Song - direct.wav: peak' <<<"$out" || fail "no stem line: $out"
grep -q '^Loudness: range ' <<<"$out" || fail "no loudness report: $out"
analyze --loudness -14 --ceiling -1 || fail "--analyze --loudness: $out"
grep -q '^Delivery: target -14.0 LUFS, ceiling -1.0 dBTP; measured .*; gain +[0-9.]* dB' <<<"$out" ||
  fail "no delivery line: $out"
analyze -o "$mixes/Other.wav" || fail "--analyze -o: $out"
grep -q "^Analyzed $mixes/Other.wav (nothing written)" <<<"$out" || fail "not the named output: $out"
printf 'mixdir\t%s\nstems\nmono\nend\n' "$mixes" >"$proj/prefs.txt"
before="$(snapshot)"
analyze || fail "--analyze of the mono mix: $out"
grep -q '(48000 Hz, 24-bit mono), .* LUFS measured as mono' <<<"$out" || fail "not mono: $out"
# a track that is gone: the analysis fails and still writes nothing
mv "$proj/bass.wav" "$work/bass.wav"
before="$(snapshot)"
if analyze; then fail "--analyze without a track succeeded: $out"; fi
grep -q 'bass.wav' <<<"$out" || fail "the failure does not name the track: $out"
# interrupted at any moment: exit status 130, and still nothing written
mv "$work/bass.wav" "$proj/bass.wav"
sox -n -r 48000 -c 1 -b 16 "$proj/drums.wav" synth 600 pinknoise vol -18dB
before="$(snapshot)"
(cd "$proj" && exec "$sonbus" --analyze -j 1 --loudness -14 >"$work/progress" 2>&1) &
pid=$!
for _ in $(seq 200); do grep -q "progress: [1-9]%" "$work/progress" 2>/dev/null && break; sleep 0.05; done
grep -q "progress: [1-9]%" "$work/progress" || fail "the long analysis shows no progress: $(cat "$work/progress")"
kill -TERM $pid
status=0
wait $pid || status=$?
[ $status -eq 130 ] || fail "an interrupted analysis: exit status $status, not 130"
[ "$(snapshot)" = "$before" ] || fail "an interrupted analysis changed a folder"
# it goes with no --play
status=0
(cd "$proj" && "$sonbus" --analyze --play >/dev/null 2>&1) || status=$?
[ $status -eq 2 ] || fail "--analyze --play: exit status $status, not 2"
echo "--analyze: all passed"
