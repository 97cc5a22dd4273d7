#!/usr/bin/env bash
# Crash recovery in the real windows. A name typed on a strip (key by key),
# the editor killed with SIGKILL: started again in the folder, it asks
# "Recovery copy"; "Restore" brings the name back (in tracks.txt after
# Ctrl+S, which deletes the copy) as one step that Ctrl+Z takes back.
# "Discard" deletes the copy and leaves the files. After a store of one file
# or another program's touch of one, the copy is written again, newer than
# them, so that it is offered. SIGTERM, SIGHUP and SIGINT write the copy
# (SIGTERM with the typing not yet taken in) and end the editor; Escape
# keeps the copy for a later start, and a signal while the question waits
# keeps it too. Two signals at once (as at a logout) write the copy once.
# A second editor on the folder neither asks about nor
# touches the first one's copy. A folder opened from the Project menu that
# holds a copy is offered it; a copy older than the files is not, and stays.
source "$(dirname "$0")/../support/window_lib.sh"

COPIES="$XDG_STATE_HOME/faderwerk"

copy_files() { find "$COPIES" -name '*.recovery' 2>/dev/null; }

# Waits up to 10 s for a copy that holds this text.
wait_copy_with() {
  for _ in $(seq 100); do
    if [ -n "$(copy_files)" ] && grep -q -- "$1" $(copy_files) 2>/dev/null; then return 0; fi
    sleep 0.1
  done
  fail "no recovery copy holds '$1' (copies: $(copy_files))"
}

# Waits up to 10 s until no copy is left.
wait_no_copy() {
  for _ in $(seq 100); do
    [ -z "$(copy_files)" ] && return 0
    sleep 0.1
  done
  fail "$1: the recovery copy is still there: $(copy_files)"
}

# Waits until tracks.txt does / does not hold a text after a store.
wait_tracks() {
  local want="$1" text="$2"
  for _ in $(seq 100); do
    if grep -q -- "$text" "$WORK/tracks.txt"; then [ "$want" = has ] && return 0
    else [ "$want" = lacks ] && return 0; fi
    sleep 0.1
  done
  fail "tracks.txt should $want '$text': $(cat "$WORK/tracks.txt")"
}

# Types a name on strip 2 of the Faders window, key by key; Tab takes it in
# when the second argument is "commit".
type_name() {
  FADERS=$(show_aside f "Faders")
  click_at "$FADERS" 190 216
  xdotool key --clearmodifiers ctrl+a BackSpace
  type_text "$1"
  if [ "${2:-}" = commit ]; then press_keys Tab; fi
}

kill_app() {
  kill "-$1" "$APP_PID"
  wait_exit
}

# --- A stored project, then an edit and SIGKILL ------------------------------
printf 'Recovered Mix\np\t1\t10\nend\n' >"$WORK/faders.txt"
printf '1 first.wav +\nend\n' >"$WORK/tracks.txt"
printf 'pre\toff\nend\n' >"$WORK/prefs.txt"
start_app
keys_to "$CONTROL" "ctrl+s"
sleep 1
[ -z "$(copy_files)" ] || fail "a copy was written with nothing unstored: $(copy_files)"
(cd "$WORK" && md5sum faders.txt tracks.txt prefs.txt) >"$WORK/stored.md5"

type_name "vocals" commit
wait_copy_with "vocals"
grep -q "^folder " $(copy_files) || fail "the copy does not name its folder"
kill_app KILL
(cd "$WORK" && md5sum -c --quiet stored.md5) || fail "the kill changed a project file"

# --- Started again: Restore, Ctrl+Z, Ctrl+Y, stores ---------------------------
start_app
QUESTION=$(wait_visible "Recovery copy")
keys_to "$QUESTION" Return # "Restore"
wait_hidden "Recovery copy"
keys_to "$CONTROL" "ctrl+z"
keys_to "$CONTROL" "ctrl+s"
sleep 1
wait_tracks lacks "vocals"
wait_tracks has "first.wav"
# Back at the files' project nothing is unstored: the copy goes.
wait_no_copy "after Ctrl+Z and a store"
keys_to "$CONTROL" "ctrl+y"
wait_copy_with "vocals"
keys_to "$CONTROL" "ctrl+s"
wait_tracks has "vocals"
wait_no_copy "after the store of the restored project"
keys_to "$CONTROL" "ctrl+q"
wait_exit
[ "$APP_STATUS" = "0" ] || fail "exit status $APP_STATUS after the restore"
(cd "$WORK" && md5sum faders.txt tracks.txt prefs.txt) >"$WORK/stored.md5"

# --- Discard ------------------------------------------------------------------
start_app
is_visible "Recovery copy" && fail "asked about a copy that was deleted"
type_name "bass" commit
wait_copy_with "bass"
kill_app KILL
start_app
QUESTION=$(wait_visible "Recovery copy")
keys_to "$QUESTION" Tab Tab space # "Discard"
wait_hidden "Recovery copy"
# Gone at the answer, not only at the next look at the project: a kill
# straight after it finds no copy.
kill_app KILL
[ -z "$(copy_files)" ] || fail "Discard left the copy: $(copy_files)"
(cd "$WORK" && md5sum -c --quiet stored.md5) || fail "Discard changed a project file"

# --- A store of one file, a file touched: the copy stays newer than both -------
start_app
type_name "flute" commit
wait_copy_with "flute"
store_item 1 # "Faders / Effects": faders.txt is written, tracks.txt is not
sleep 1
touch "$WORK/prefs.txt" # as another program may
sleep 3
kill_app KILL
grep -q "flute" "$WORK/tracks.txt" && fail "tracks.txt was stored"
start_app
QUESTION=$(wait_visible "Recovery copy")
keys_to "$QUESTION" Tab Tab space # "Discard"
wait_no_copy "Discard after a store of one file"
keys_to "$CONTROL" "ctrl+q"
wait_exit
(cd "$WORK" && md5sum faders.txt tracks.txt prefs.txt) >"$WORK/stored.md5"

# --- A second editor on the same folder ----------------------------------------
# The first one edits; its copy is not the second's to offer or to touch.
start_app
type_name "keys" commit
wait_copy_with "keys"
FIRST_PID=$APP_PID
cd "$WORK"
"$APP_BIN" >"$WORK/second.log" 2>&1 &
SECOND_PID=$!
sleep 2.5
is_visible "Recovery copy" && fail "the second editor offered a copy of one still running"
kill -TERM "$SECOND_PID"
wait "$SECOND_PID" || true
grep -q "keys" $(copy_files) || fail "the second editor changed the first one's copy"
APP_PID=$FIRST_PID
quit_without_storing
wait_exit
[ "$APP_STATUS" = "0" ] || fail "exit status $APP_STATUS"
wait_no_copy "quitting without storing"
(cd "$WORK" && md5sum -c --quiet stored.md5) || fail "quitting without storing changed a file"

# --- A copy found when a folder is opened ---------------------------------------
mkdir "$WORK/two"
cp "$WORK/faders.txt" "$WORK/tracks.txt" "$WORK/prefs.txt" "$WORK/two/"
cd "$WORK/two"
"$APP_BIN" >"$WORK/two.log" 2>&1 &
APP_PID=$!
CONTROL=$(wait_visible "two - Faderwerk")
type_name "piano" commit
wait_copy_with "piano"
kill_app KILL
start_app
keys_to "$CONTROL" "ctrl+o"
CHOOSER=$(wait_visible "Open Project Folder")
type_text "two"
keys_to "$CHOOSER" Return
wait_hidden "Open Project Folder"
QUESTION=$(wait_visible "Recovery copy")
keys_to "$QUESTION" Return # "Restore"
wait_hidden "Recovery copy"
keys_to "$CONTROL" "ctrl+s"
for _ in $(seq 100); do grep -q piano "$WORK/two/tracks.txt" && break; sleep 0.1; done
grep -q piano "$WORK/two/tracks.txt" || fail "two/tracks.txt: $(cat "$WORK/two/tracks.txt")"
wait_no_copy "the store in the opened folder"
keys_to "$CONTROL" "ctrl+q"
wait_exit
[ "$APP_STATUS" = "0" ] || fail "exit status $APP_STATUS after the opened folder"
(cd "$WORK" && md5sum -c --quiet stored.md5) || fail "the first folder's files changed"

# --- SIGHUP and SIGINT end the editor as SIGTERM does ---------------------------
for sig in HUP:129 INT:130; do
  start_app
  type_name "sig${sig%%:*}" commit
  kill_app "${sig%%:*}"
  [ "$APP_STATUS" = "${sig##*:}" ] || fail "exit status $APP_STATUS after SIG${sig%%:*}"
  wait_copy_with "sig${sig%%:*}"
  rm -f $(copy_files)
done
(cd "$WORK" && md5sum -c --quiet stored.md5) || fail "a signal changed a project file"

# --- Two signals at once (a logout: SIGTERM and SIGHUP) -------------------------
# Both are waiting when the editor runs again: the second is passed over
# and the first writes the copy, with the typing not taken in yet.
start_app
type_name "twosig"
sleep 0.3
kill -STOP "$APP_PID"
kill -TERM "$APP_PID"
kill -HUP "$APP_PID"
kill -CONT "$APP_PID"
wait_exit
# (the system hands over the lower-numbered SIGHUP first)
[ "$APP_STATUS" = "129" ] || fail "exit status $APP_STATUS after SIGTERM and SIGHUP at once"
wait_copy_with "twosig"
rm -f $(copy_files)
(cd "$WORK" && md5sum -c --quiet stored.md5) || fail "two signals changed a project file"

# --- SIGTERM, with the typing not taken in yet; Escape keeps the copy ---------
start_app
type_name "drums"
sleep 0.3
kill_app TERM
[ "$APP_STATUS" = "143" ] || fail "exit status $APP_STATUS after SIGTERM"
wait_copy_with "drums"
(cd "$WORK" && md5sum -c --quiet stored.md5) || fail "SIGTERM changed a project file"
start_app
QUESTION=$(wait_visible "Recovery copy")
keys_to "$QUESTION" Escape # keep it for a later start
wait_hidden "Recovery copy"
sleep 2.5
wait_copy_with "drums"

keys_to "$CONTROL" "ctrl+q"
wait_exit
[ "$APP_STATUS" = "0" ] || fail "exit status $APP_STATUS after keeping the copy"
# Kept for a later start: still there, and offered again.
wait_copy_with "drums"
start_app
wait_visible "Recovery copy" >/dev/null
# A signal while the question waits ends the editor and keeps the copy.
kill_app TERM
[ "$APP_STATUS" = "143" ] || fail "exit status $APP_STATUS after SIGTERM at the question"
wait_copy_with "drums"
(cd "$WORK" && md5sum -c --quiet stored.md5) || fail "a project file changed"

# --- A copy older than the project files: not offered, kept -------------------
touch "$WORK/tracks.txt"
start_app
sleep 2.5
is_visible "Recovery copy" && fail "a copy older than the files was offered"
case "$(status_text)" in
  *"is older than the project files: not offered, kept as "*) ;;
  *) fail "status line: $(status_text)" ;;
esac
keys_to "$CONTROL" "ctrl+q"
wait_exit
[ "$APP_STATUS" = "0" ] || fail "exit status $APP_STATUS after the older copy"
wait_copy_with "drums"
echo "ok"
