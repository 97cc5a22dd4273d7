#!/usr/bin/env bash
# Project files saved on Windows (CR LF line ends) and a tracks.txt with
# tabs between its fields: the program starts with every track, asks before
# quitting because a store would change the files, and Ctrl+S writes them
# back with LF line ends and every track kept.
source "$(dirname "$0")/../support/window_lib.sh"

printf '1 kick.wav +\r\n2 snare.wav off\r\n3 hat.wav ++\r\nend\r\n' >"$WORK/tracks.txt"
printf 'pre\ton\r\nmono\r\nwavdir\taudio\r\nend\r\n' >"$WORK/prefs.txt"
printf 'Take 2\r\nmy own note\r\nt\t0\t0.000\t0\r\nv\t1\t-3.00\r\nend\r\n' >"$WORK/faders.txt"
cp "$WORK/tracks.txt" "$WORK/tracks.orig"

start_app
# Nothing was edited, but a store would rewrite the files: Quit asks.
answer_quit Escape
wait_hidden "Unstored changes" || fail "the question stayed"
is_visible "$CONTROL_TITLE" || fail "the program ended without storing"
keys_to "$CONTROL" "ctrl+s"
for _ in $(seq 100); do
  cmp -s "$WORK/tracks.txt" "$WORK/tracks.orig" || break
  sleep 0.1
done
sleep 0.3
# Stored: Quit asks nothing now.
keys_to "$CONTROL" "ctrl+q"
wait_exit
[ "$APP_STATUS" = "0" ] || fail "exit status $APP_STATUS"

[ "$(cat "$WORK/tracks.txt")" = "$(printf '1 kick.wav +\n2 snare.wav off\n3 hat.wav ++\nend')" ] ||
  fail "tracks.txt: $(od -c "$WORK/tracks.txt" | head)"
for f in faders.txt tracks.txt prefs.txt; do
  if grep -q $'\r' "$WORK/$f"; then fail "$f still has CR: $(od -c "$WORK/$f" | head)"; fi
done
head -1 "$WORK/faders.txt" | grep -qx 'Take 2' || fail "mix name: $(head -1 "$WORK/faders.txt")"
grep -qx 'my own note' "$WORK/faders.txt" || fail "foreign line lost: $(cat "$WORK/faders.txt")"
grep -qx $'v\t1\t-3.00' "$WORK/faders.txt" || fail "level lost: $(cat "$WORK/faders.txt")"
for line in $'pre\ton' 'mono' $'wavdir\taudio'; do
  grep -qx "$line" "$WORK/prefs.txt" || fail "prefs.txt lacks '$line': $(cat "$WORK/prefs.txt")"
done

# A tracks.txt with tabs between its fields.
rm -f "$WORK/faders.txt" "$WORK/prefs.txt"
printf '1\tkick.wav\t+\n2\tsnare.wav\toff\nend\n' >"$WORK/tracks.txt"
cp "$WORK/tracks.txt" "$WORK/tracks.orig"
start_app
keys_to "$CONTROL" "ctrl+s"
wait_file faders.txt
for _ in $(seq 100); do
  cmp -s "$WORK/tracks.txt" "$WORK/tracks.orig" || break
  sleep 0.1
done
sleep 0.3
keys_to "$CONTROL" "ctrl+q"
wait_exit
[ "$(cat "$WORK/tracks.txt")" = "$(printf '1 kick.wav +\n2 snare.wav off\nend')" ] ||
  fail "tab-separated tracks.txt stored as: $(cat "$WORK/tracks.txt")"
echo "ok"
