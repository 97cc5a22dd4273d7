#!/usr/bin/env bash
# The project folder is known by what it is. Renamed by another program
# while open, it is followed: the title shows its new name and Ctrl+S
# stores into it without a question. A project file deleted is said on the
# status line and makes Ctrl+Q ask ("Cancel" keeps the program, "Store
# All" writes the file back and quits); the folder deleted is said and
# makes Ctrl+Q ask too, and its "Store All" offers "Store Project in
# Folder", where the project then goes. Every file's bytes are checked
# after each answer.
source "$(dirname "$0")/../support/window_lib.sh"

start_in() {
  cd "$WORK"
  "$APP_BIN" "$1" >"$WORK/app.log" 2>&1 &
  APP_PID=$!
  CONTROL=$(wait_visible "$CONTROL_TITLE")
}
set_mix_name() {
  click_at "$FADERS" 80 41
  keys_to "$FADERS" "ctrl+a"
  type_text "$1"
  keys_to "$FADERS" "Tab"
}
wait_first_line() {
  for _ in $(seq 50); do
    [ "$(head -1 "$1" 2>/dev/null)" = "$2" ] && return 0
    sleep 0.1
  done
  fail "$1 starts with '$(head -1 "$1" 2>/dev/null)', not '$2'"
}

# A project stored by the program in proj.
mkdir "$WORK/proj"
start_in proj
wait_visible "proj - Faderwerk" >/dev/null
FADERS=$(show_aside f "Faders")
set_mix_name "stored"
keys_to "$CONTROL" "ctrl+s"
wait_first_line "$WORK/proj/faders.txt" "stored"
sleep 0.3

# 4. Renamed while open: followed, no question, nothing written by the old
# name.
mv "$WORK/proj" "$WORK/moved"
wait_visible "moved - Faderwerk" >/dev/null
cp "$WORK/moved/prefs.txt" "$WORK/prefs.before"
cp "$WORK/moved/tracks.txt" "$WORK/tracks.before"
set_mix_name "renamed"
keys_to "$CONTROL" "ctrl+s"
sleep 1
is_visible "File changed on disk" && fail "a store after the rename asked"
wait_first_line "$WORK/moved/faders.txt" "renamed"
cmp -s "$WORK/moved/prefs.txt" "$WORK/prefs.before" || fail "prefs.txt changed"
cmp -s "$WORK/moved/tracks.txt" "$WORK/tracks.before" || fail "tracks.txt changed"
[ ! -e "$WORK/proj" ] || fail "something was written by the folder's old name"

# 3. faders.txt deleted: Ctrl+Q asks although nothing was edited.
cp "$WORK/moved/faders.txt" "$WORK/faders.before"
rm "$WORK/moved/faders.txt"
sleep 1
[ "$(status_text)" = "faders.txt was deleted from the project folder" ] ||
  fail "status line: '$(status_text)'"
answer_quit Escape                 # "Cancel"
sleep 0.5
kill -0 "$APP_PID" 2>/dev/null || fail "the program ended after Cancel"
[ ! -e "$WORK/moved/faders.txt" ] || fail "Cancel wrote faders.txt"
cmp -s "$WORK/moved/prefs.txt" "$WORK/prefs.before" || fail "Cancel changed prefs.txt"
answer_quit Return                 # "Store All"
wait_exit
[ "$APP_STATUS" = "0" ] || fail "exit status $APP_STATUS"
cmp -s "$WORK/moved/faders.txt" "$WORK/faders.before" || fail "faders.txt was not written back"
cmp -s "$WORK/moved/prefs.txt" "$WORK/prefs.before" || fail "Store All changed prefs.txt"

# 3. The folder deleted while open, and made again by its name: Ctrl+Q
# asks; "Store All" asks for a folder; cancelled, the program stays and
# nothing is written into the new folder by that name.
start_in moved
FADERS=$(show_aside f "Faders")
set_mix_name "rescued"
keys_to "$CONTROL" "ctrl+s"
wait_first_line "$WORK/moved/faders.txt" "rescued"
rm -r "$WORK/moved"
mkdir "$WORK/moved"
sleep 1
[ "$(status_text)" = "The project folder moved was deleted" ] || fail "status line: '$(status_text)'"
# An edit now is in no file: its recovery copy is kept while the chooser
# looks elsewhere, and the edit is what the store then writes.
set_mix_name "rescued again"
copies() { find "$WORK/state" -name '*.recovery' 2>/dev/null | sort; }
for _ in $(seq 50); do [ -n "$(copies)" ] && break; sleep 0.1; done
COPY=$(copies)
[ -n "$COPY" ] || fail "no recovery copy of the edit"
answer_quit Return                 # "Store All"
CHOOSER=$(wait_visible "Store Project in Folder")
sleep 3                            # the recovery copy is looked at meanwhile
[ "$(copies)" = "$COPY" ] || fail "the recovery copy changed while the chooser was open: $(copies)"
keys_to "$CHOOSER" Escape
wait_hidden "Store Project in Folder"
sleep 0.5
kill -0 "$APP_PID" 2>/dev/null || fail "the program ended without the project stored"
[ -z "$(ls -A "$WORK/moved")" ] || fail "files were written into the new folder: $(ls "$WORK/moved")"
[ "$(copies)" = "$COPY" ] || fail "the recovery copy changed after the chooser: $(copies)"
keys_to "$CONTROL" "ctrl+s"
CHOOSER=$(wait_visible "Store Project in Folder")
type_text "saved"
keys_to "$CHOOSER" Return
wait_hidden "Store Project in Folder"
wait_first_line "$WORK/saved/faders.txt" "rescued again"
wait_file saved/prefs.txt
wait_file saved/tracks.txt
wait_visible "saved - Faderwerk" >/dev/null
# Stored: Ctrl+Q asks no more.
keys_to "$CONTROL" "ctrl+q"
wait_exit
[ "$APP_STATUS" = "0" ] || fail "exit status $APP_STATUS"
echo "ok"
