#!/usr/bin/env bash
# Odd project files through the control window: "Recall All" with a
# prefs.txt that is a named pipe must not hang the program, values that are
# not numbers come back as 0, a rev line for a VCA is passed over, a track
# line with a trailing blank keeps its channel unmuted, Store All writes
# nothing beside the refused prefs.txt, and two rounds of storing and
# recalling faders.txt give the same bytes.
source "$(dirname "$0")/../support/window_lib.sh"

printf 'VcaSend\nrev\t140\t-3\nhp\t1\tnan\nend\n' >"$WORK/faders.txt"
printf '1 lead.wav + \nend\n' >"$WORK/tracks.txt"
mkfifo "$WORK/prefs.txt"
start_app

recall_item 4                 # Recall > "Recall All"
# Store All: prefs.txt is refused, so nothing is written at all.
cp "$WORK/faders.txt" "$WORK/recalled.txt"
cp "$WORK/tracks.txt" "$WORK/tracks.recalled"
keys_to "$CONTROL" ctrl+s
sleep 1
cmp -s "$WORK/faders.txt" "$WORK/recalled.txt" || fail "Store All wrote faders.txt beside a refused prefs.txt"
cmp -s "$WORK/tracks.txt" "$WORK/tracks.recalled" || fail "Store All wrote tracks.txt beside a refused prefs.txt"
store_item 1                  # Store > "Store Faders / Effects"
store_item 2                  # Store > "Store Track Names"
for _ in $(seq 100); do
  grep -q "^hp	1	0.0$" "$WORK/faders.txt" && break
  sleep 0.1
done
grep -q "^hp	1	0.0$" "$WORK/faders.txt" || fail "faders.txt was not stored after the recall"
if grep -Eq "nan|inf|^rtn|^pos|^rev" "$WORK/faders.txt"; then
  fail "faders.txt holds a value that is not a number or the VCA's reverb: $(cat "$WORK/faders.txt")"
fi
grep -qx "1 lead.wav +" "$WORK/tracks.txt" || fail "tracks.txt: $(cat "$WORK/tracks.txt")"
[ -p "$WORK/prefs.txt" ] || fail "the named pipe prefs.txt was replaced"

# A second round settles on the same bytes.
cp "$WORK/faders.txt" "$WORK/first.txt"
sleep 1.1
before=$(stat -c %Y "$WORK/faders.txt")
recall_item 1                 # Recall > "Recall Faders / Effects"
store_item 1
for _ in $(seq 50); do
  [ "$(stat -c %Y "$WORK/faders.txt")" != "$before" ] && break
  sleep 0.1
done
[ "$(stat -c %Y "$WORK/faders.txt")" != "$before" ] || fail "the second store wrote nothing"
diff -u "$WORK/first.txt" "$WORK/faders.txt" >&2 || fail "the second store changed faders.txt"
kill -0 "$APP_PID" || fail "the program ended"
echo "ok"
