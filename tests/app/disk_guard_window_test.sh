#!/usr/bin/env bash
# Store never destroys a project file it did not read, or one that another
# program changed: with a named pipe by the name of prefs.txt at start, the
# other two files are recalled and Ctrl+S keeps them byte for byte; a
# faders.txt changed on disk after the start makes Ctrl+S ask, and Cancel
# (Escape) leaves it as the other program wrote it, "Recall it first"
# (Enter) takes it in.
source "$(dirname "$0")/../support/window_lib.sh"

# A project as the program itself stores it.
start_app
keys_to "$CONTROL" "ctrl+f"
FADERS=$(wait_visible "Faders")
click_at "$FADERS" 80 41           # the mix name field
keys_to "$FADERS" "ctrl+a"
type_text "guarded"
keys_to "$FADERS" "Tab"
keys_to "$CONTROL" "ctrl+s"
wait_file faders.txt
sleep 0.5
kill "$APP_PID"; wait "$APP_PID" 2>/dev/null || true; APP_PID=""
printf '1 kick.wav +\n2 snare.wav +\nend\n' >"$WORK/tracks.txt"
cp "$WORK/faders.txt" "$WORK/faders.before"
cp "$WORK/tracks.txt" "$WORK/tracks.before"
[ "$(head -1 "$WORK/faders.txt")" = guarded ] || fail "the mix name was not stored: $(head -1 "$WORK/faders.txt")"

# 1. A named pipe as prefs.txt: start-up never blocks, the others are read,
# Ctrl+S replaces neither with an empty project.
rm "$WORK/prefs.txt"
mkfifo "$WORK/prefs.txt"
start_app
keys_to "$CONTROL" "ctrl+s"
sleep 1
kill -0 "$APP_PID" || fail "the program ended"
cmp -s "$WORK/faders.txt" "$WORK/faders.before" || fail "faders.txt changed: $(head -3 "$WORK/faders.txt")"
cmp -s "$WORK/tracks.txt" "$WORK/tracks.before" || fail "tracks.txt changed: $(cat "$WORK/tracks.txt")"
[ -p "$WORK/prefs.txt" ] || fail "the named pipe was replaced"
kill "$APP_PID"; wait "$APP_PID" 2>/dev/null || true; APP_PID=""
rm "$WORK/prefs.txt"

# 2. Another program changes faders.txt after the start.
start_app
sleep 0.5
sed -i '1s/.*/renamed/' "$WORK/faders.txt"   # another editor renamed the mix
cp "$WORK/faders.txt" "$WORK/faders.changed"
keys_to "$CONTROL" "ctrl+s"
QUESTION=$(wait_visible "File changed on disk")
keys_to "$QUESTION" "Escape"
wait_hidden "File changed on disk"
cmp -s "$WORK/faders.txt" "$WORK/faders.changed" || fail "Cancel did not keep faders.txt"

keys_to "$CONTROL" "ctrl+s"
QUESTION=$(wait_visible "File changed on disk")
keys_to "$QUESTION" "Return"       # "Recall it first"
wait_hidden "File changed on disk"
cmp -s "$WORK/faders.txt" "$WORK/faders.changed" || fail "Recall it first changed faders.txt"
# What is on disk is now what the program holds: Ctrl+S asks no more and
# keeps the other program's mix name.
keys_to "$CONTROL" "ctrl+s"
sleep 1
is_visible "File changed on disk" && fail "asked again after the recall"
[ "$(head -1 "$WORK/faders.txt")" = renamed ] ||
  fail "the other program's mix name was lost: $(head -1 "$WORK/faders.txt")"
echo "ok"
