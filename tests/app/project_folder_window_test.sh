#!/usr/bin/env bash
# The project folder in the real windows. Ctrl+O pressed in a name field
# just typed: the question about unstored changes ("Don't store"), then the
# folder chooser, in which a folder's name is typed; the other folder's project is recalled, the title
# shows the folder's name, the next Ctrl+S writes there and the first
# folder's files stay as they were; the folder heads the recent list.
# Started in the home folder without a project, Ctrl+S (and Mix, and a
# single store) asks for a folder: cancelled, nothing is written in the home
# folder; a folder picked gets the files.
source "$(dirname "$0")/../support/window_lib.sh"

# Prints the visible window with this title, waiting for it.
title_is() { wait_visible "$1" >/dev/null; }

# Types a folder's name into the chooser with this title and takes it with
# Return.
pick_folder() {
  local chooser
  chooser=$(wait_visible "$1")
  type_text "$2"
  keys_to "$chooser" Return
  wait_hidden "$1"
}

# --- Ctrl+O opens another folder -------------------------------------------
printf 'First Mix\np\t1\t10\nend\n' >"$WORK/faders.txt"
printf '1 first.wav +\nend\n' >"$WORK/tracks.txt"
printf 'pre\toff\noutbits\t16\nend\n' >"$WORK/prefs.txt"
mkdir "$WORK/two"
printf 'Second Mix\np\t1\t-40\nend\n' >"$WORK/two/faders.txt"
printf '1 second.wav +\n2 bass.wav ++\nend\n' >"$WORK/two/tracks.txt"
printf 'pre\toff\noutbits\t24\nend\n' >"$WORK/two/prefs.txt"
(cd "$WORK" && md5sum faders.txt tracks.txt prefs.txt) >"$WORK/first.md5"

start_app
title_is "$(basename "$WORK") - Faderwerk"

# A name typed on strip 2 of the Faders window, and Ctrl+O at once with the
# keyboard still in the field: the typing counts as a change not yet stored.
FADERS=$(show_aside f "Faders")
click_at "$FADERS" 190 216
type_text "vocals"
press_keys "ctrl+o"
QUESTION=$(wait_visible "Unstored changes")
keys_to "$QUESTION" Tab Tab space  # "Don't store"
pick_folder "Open Project Folder" "two"
title_is "two - Faderwerk"

keys_to "$CONTROL" "ctrl+s"
for _ in $(seq 100); do
  [ "$(wc -l <"$WORK/two/faders.txt")" -gt 3 ] && break
  sleep 0.1
done
sleep 0.3
# The second folder's project was recalled and stored back into it.
head -1 "$WORK/two/faders.txt" | grep -qx "Second Mix" || fail "faders.txt of two: $(head -3 "$WORK/two/faders.txt")"
[ "$(wc -l <"$WORK/two/faders.txt")" -gt 3 ] || fail "two/faders.txt was not stored: $(cat "$WORK/two/faders.txt")"
grep -q "^p$(printf '\t')1$(printf '\t')-40" "$WORK/two/faders.txt" || fail "the pan of two was lost"
grep -qx "1 second.wav +" "$WORK/two/tracks.txt" || fail "tracks.txt of two: $(head -3 "$WORK/two/tracks.txt")"
grep -q "vocals" "$WORK/two/tracks.txt" && fail "the first project's name went into the second folder"
grep -qx "$(printf 'outbits\t24')" "$WORK/two/prefs.txt" || fail "prefs.txt of two: $(cat "$WORK/two/prefs.txt")"
(cd "$WORK" && md5sum -c --quiet first.md5) || fail "the first folder's files changed"
[ "$(head -1 "$WORK/config/faderwerk/recent")" = "$WORK/two" ] ||
  fail "recent folders: $(cat "$WORK/config/faderwerk/recent" 2>&1)"

keys_to "$CONTROL" "ctrl+q"
wait_exit
[ "$APP_STATUS" = "0" ] || fail "exit status $APP_STATUS"

# --- Started in the home folder without a project --------------------------
home="$WORK/home"
mkdir -p "$home/proj"
cd "$home"
HOME="$home" "$APP_BIN" >"$WORK/app.log" 2>&1 &
APP_PID=$!
CONTROL=$(wait_visible "Faderwerk")

no_project_in_home() {
  for f in faders.txt prefs.txt tracks.txt mixFilename.wav; do
    [ ! -e "$home/$f" ] || fail "$1: $f was written in the home folder"
  done
}

# Ctrl+S, Mix and a single store each ask; cancelled, nothing is written.
for how in "ctrl+s" "ctrl+m" "store track names"; do
  if [ "$how" = "store track names" ]; then store_item 2; else keys_to "$CONTROL" "$how"; fi
  CHOOSER=$(wait_visible "Store Project in Folder")
  keys_to "$CHOOSER" Escape
  wait_hidden "Store Project in Folder"
  sleep 0.3
  no_project_in_home "$how cancelled"
done
title_is "Faderwerk"

keys_to "$CONTROL" "ctrl+s"
pick_folder "Store Project in Folder" "proj"
wait_file home/proj/faders.txt
wait_file home/proj/tracks.txt
wait_file home/proj/prefs.txt
no_project_in_home "Ctrl+S into proj"
title_is "proj - Faderwerk"

keys_to "$CONTROL" "ctrl+q"
wait_exit
[ "$APP_STATUS" = "0" ] || fail "exit status $APP_STATUS"
echo "ok"
