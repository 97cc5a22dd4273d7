#!/usr/bin/env bash
# The folder chooser of Open Project Folder and New Project in Folder,
# typed into key by key as people type paths: an absolute path, a relative
# one (read from the project folder), one with "~", Tab completion and
# clicks through the list. Each opens the folder it names (its project
# recalled, the title naming it, a store writing there) or makes the new
# project there; a path it cannot take keeps the chooser open and says why.
# The Preferences' folder buttons use the same chooser.
source "$(dirname "$0")/../support/window_lib.sh"

export HOME="$WORK/home"
project() {
  mkdir -p "$1"
  printf '%s\nend\n' "$2" >"$1/faders.txt"
  printf 'end\n' >"$1/tracks.txt"
  printf 'pre\toff\nend\n' >"$1/prefs.txt"
}
project "$WORK/one" "One Mix"
project "$WORK/songs/two" "Two Mix"
project "$HOME/music/three" "Three Mix"
mkdir -p "$HOME/music/thirty" "$HOME/other"

cd "$WORK/one"
"$APP_BIN" >"$WORK/app.log" 2>&1 &
APP_PID=$!
CONTROL=$(wait_visible "one - Faderwerk")

# Opens the chooser of "Open Project Folder" (Ctrl+O) or of "New Project
# in Folder" (the Project menu's third item) and prints its id. The
# hand-written files differ from what a store writes: when asked about
# those changes, "Don't store".
after_question() {
  local wid
  wid=$(wait_visible "(Unstored changes|$1)")
  if is_visible "Unstored changes"; then
    keys_to "$wid" Tab Tab space
    wid=$(wait_visible "$1")
  fi
  # the keyboard to the chooser, as a desktop gives it to a new window
  xdotool windowfocus --sync "$wid" 2>/dev/null || xdotool windowfocus "$wid"
  sleep 0.1
  echo "$wid"
}
open_chooser() {
  keys_to "$CONTROL" "ctrl+o"
  after_question "Open Project Folder"
}
new_chooser() {
  pick_menu_item "$CONTROL" 295 170 20 3 >&2
  after_question "New Project in Folder"
}
# Stores all and checks the first line of faders.txt in the folder.
stored_in() {
  rm -f "$1/faders.txt"
  keys_to "$CONTROL" "ctrl+s"
  for _ in $(seq 100); do [ -s "$1/faders.txt" ] && break; sleep 0.1; done
  [ "$(head -1 "$1/faders.txt" 2>/dev/null)" = "$2" ] ||
    fail "faders.txt in $1: '$(head -1 "$1/faders.txt" 2>/dev/null)', not '$2'"
}

# An absolute path, typed key by key.
CHOOSER=$(open_chooser)
type_text "$WORK/songs/two"
keys_to "$CHOOSER" Return
wait_hidden "Open Project Folder"
wait_visible "two - Faderwerk" >/dev/null
stored_in "$WORK/songs/two" "Two Mix"

# A relative path from the project folder, its last part completed with
# Tab: "thi" is thirty and three's common beginning, so it stays; "thr"
# completes to three/.
CHOOSER=$(open_chooser)
type_text "../../home/music/th"
press_keys Tab
type_text "r"
press_keys Tab
keys_to "$CHOOSER" Return
wait_hidden "Open Project Folder"
wait_visible "three - Faderwerk" >/dev/null
stored_in "$HOME/music/three" "Three Mix"

# "~": a new project in a folder the chooser makes, with a blank in its name.
CHOOSER=$(new_chooser)
type_text "~/new song"
keys_to "$CHOOSER" Return
wait_hidden "New Project in Folder"
wait_visible "new song - Faderwerk" >/dev/null
stored_in "$HOME/new song" "mixFilename"
for f in prefs.txt tracks.txt; do
  [ -f "$HOME/new song/$f" ] || fail "the new project has no $f: $(ls -A "$HOME/new song")"
done

# Paths it cannot take: a file, a folder inside a missing one; the chooser
# stays open, and Escape leaves the project where it is.
CHOOSER=$(new_chooser)
type_text "~/new song/faders.txt"
keys_to "$CHOOSER" Return
sleep 0.5
is_visible "New Project in Folder" || fail "a file was taken as a folder"
keys_to "$CHOOSER" ctrl+a BackSpace
type_text "../gone/deeper"
keys_to "$CHOOSER" Return
sleep 0.5
is_visible "New Project in Folder" || fail "a folder in a missing folder was taken"
[ ! -e "$HOME/gone" ] || fail "a missing folder was made"
keys_to "$CHOOSER" Escape
wait_hidden "New Project in Folder"
CHOOSER=$(open_chooser)
type_text "~/missing"
keys_to "$CHOOSER" Return
sleep 0.5
is_visible "Open Project Folder" || fail "a missing folder was opened"
keys_to "$CHOOSER" Escape
wait_hidden "Open Project Folder"
wait_visible "new song - Faderwerk" >/dev/null

# Clicks: the list starts in the project folder ("~/new song"). A double
# click on ".." (row 1) goes up to the home folder, whose folders are
# music/, new song/ and other/; a double click on music/ (row 2) goes into
# it, where a click on three/ (row 3, after thirty/) names it, and Choose
# takes it. Rows are 18 pixels apart, the first at y 88.
CHOOSER=$(open_chooser)
double_click_row() {
  xdotool mousemove --window "$CHOOSER" 100 $((70 + 18 * $1))
  sleep 0.05
  xdotool click --repeat 2 --delay 80 1
  sleep 0.3
}
double_click_row 1
double_click_row 2
click_at "$CHOOSER" 100 $((70 + 18 * 3))
click_at "$CHOOSER" 425 364
wait_hidden "Open Project Folder"
wait_visible "three - Faderwerk" >/dev/null

# The Preferences' folder buttons use it too: "*" beside the Wavefile
# Directory, "~/music" typed; the folder goes into prefs.txt.
PREFS=$(show_aside p "Preferences")
click_at "$PREFS" 219 237
CHOOSER=$(after_question "Wavefile Directory")
type_text "~/music"
keys_to "$CHOOSER" Return
wait_hidden "Wavefile Directory"
rm -f "$HOME/music/three/prefs.txt"
keys_to "$CONTROL" "ctrl+s"
wait_file home/music/three/prefs.txt
grep -qxF "$(printf 'wavdir\t%s' "$HOME/music")" "$HOME/music/three/prefs.txt" ||
  fail "wavefile directory: $(grep wavdir "$HOME/music/three/prefs.txt")"

keys_to "$CONTROL" "ctrl+q"
wait_exit
[ "$APP_STATUS" = "0" ] || fail "exit status $APP_STATUS"
echo "ok"
