#!/usr/bin/env bash
# Start-up: `faderwerk FOLDER` starts in FOLDER and recalls the project found
# there, so that Ctrl+S pressed at once writes that project back (the same
# files as "Recall All" then "Store All" write), not a fresh one over it; a
# FOLDER that does not exist, or is a file, is refused with status 2 and a
# message; --help and --version need no display and fail on a write error;
# an empty folder starts fresh.
source "$(dirname "$0")/../support/window_lib.sh"

# A hand-written project: a mix document with points, effects and routing,
# two named tracks, render settings.
tab=$'\t'
write_project() {
  mkdir -p "$1"
  cat >"$1/faders.txt" <<EOF
Hand Mix
# a note of the user's own
comp${tab}5${tab}-12${tab}10${tab}200${tab}2
p${tab}3${tab}25
sub${tab}1${tab}3,4
t${tab}0${tab}1${tab}0
v${tab}13${tab}-6.5
rmp${tab}1
t${tab}0${tab}5${tab}0
v${tab}2${tab}-1
end
EOF
  printf '1 kick.wav +\n3 bass line.wav ++\nend\n' >"$1/tracks.txt"
  printf 'pre\ton\nwavdir\taudio\npan\t4.5\noutbits\t16\nend\n' >"$1/prefs.txt"
}
write_project "$WORK/song"
write_project "$WORK/ref"
cp "$WORK/song/tracks.txt" "$WORK/tracks.orig"

# Options and folders that need no display.
for opt in --help --version; do
  out=$(env -u DISPLAY "$APP_BIN" "$opt") || fail "$opt: exit status $?"
  [ -n "$out" ] || fail "$opt printed nothing"
done
env -u DISPLAY "$APP_BIN" --version | grep -qx 'faderwerk [0-9.]*' || fail "--version: $("$APP_BIN" --version)"
# Help and version that cannot be written (a full device) fail and say
# why; a reader that has gone after the first line is no failure.
for opt in --help --version -h -V; do
  status=0
  env -u DISPLAY "$APP_BIN" "$opt" >/dev/full 2>"$WORK/err.txt" || status=$?
  [ "$status" = 1 ] || fail "$opt >/dev/full: exit status $status, not 1"
  grep -qx 'faderwerk: cannot write to standard output: No space left on device' "$WORK/err.txt" ||
    fail "$opt >/dev/full: message $(cat "$WORK/err.txt")"
  status=$(env -u DISPLAY "$APP_BIN" "$opt" | true; echo "${PIPESTATUS[0]}")
  [ "$status" = 0 ] || fail "$opt into a closed pipe: exit status $status"
done
touch "$WORK/a file"
for bad in "$WORK/none" "$WORK/a file"; do
  status=0
  env -u DISPLAY "$APP_BIN" "$bad" 2>"$WORK/err.txt" >/dev/null || status=$?
  [ "$status" = 2 ] || fail "\"$bad\": exit status $status, not 2"
  grep -qF "faderwerk: cannot open the project folder \"$bad\":" "$WORK/err.txt" ||
    fail "\"$bad\": message $(cat "$WORK/err.txt")"
done
status=0
env -u DISPLAY "$APP_BIN" --bogus 2>/dev/null || status=$?
[ "$status" = 2 ] || fail "--bogus: exit status $status"

# The project folder given, started from elsewhere; Ctrl+S at once.
mkdir -p "$WORK/elsewhere"
cd "$WORK/elsewhere"
"$APP_BIN" "$WORK/song" >"$WORK/app.log" 2>&1 &
APP_PID=$!
CONTROL=$(wait_visible "$CONTROL_TITLE")
keys_to "$CONTROL" "ctrl+s"
for _ in $(seq 100); do
  cmp -s "$WORK/song/tracks.txt" "$WORK/tracks.orig" || break
  sleep 0.1
done
sleep 0.3
keys_to "$CONTROL" "ctrl+q"
wait_exit
[ "$APP_STATUS" = "0" ] || fail "exit status $APP_STATUS"
[ -z "$(ls -A "$WORK/elsewhere")" ] || fail "files written outside the project folder: $(ls "$WORK/elsewhere")"

# The reference: the same project through "Recall All" then "Store All".
cd "$WORK/ref"
"$APP_BIN" >"$WORK/app.log" 2>&1 &
APP_PID=$!
CONTROL=$(wait_visible "$CONTROL_TITLE")
recall_item 4
store_item 4
keys_to "$CONTROL" "ctrl+q"
wait_exit

for f in faders.txt tracks.txt prefs.txt; do
  cmp -s "$WORK/song/$f" "$WORK/ref/$f" || fail "$f differs: $(diff "$WORK/song/$f" "$WORK/ref/$f")"
done
# And that is the hand-written project, not a fresh one.
head -1 "$WORK/song/faders.txt" | grep -qx "Hand Mix" || fail "the mix name was lost"
grep -q "^# a note of the user's own" "$WORK/song/faders.txt" || fail "the foreign line was lost"
grep -q "^v${tab}13${tab}-6.50*$" "$WORK/song/faders.txt" || fail "the level point was lost"
grep -q "bass line.wav" "$WORK/song/tracks.txt" || fail "a track name was lost"
grep -q "^outbits${tab}16$" "$WORK/song/prefs.txt" || fail "the word length was lost"

# An empty folder starts fresh and writes nothing until asked.
mkdir -p "$WORK/empty"
"$APP_BIN" "$WORK/empty" >"$WORK/app.log" 2>&1 &
APP_PID=$!
CONTROL=$(wait_visible "$CONTROL_TITLE")
sleep 0.3
keys_to "$CONTROL" "ctrl+q"
wait_exit
[ -z "$(ls -A "$WORK/empty")" ] || fail "an empty folder got files: $(ls "$WORK/empty")"
echo "ok"
