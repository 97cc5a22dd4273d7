#!/usr/bin/env bash
# A HOME that does not exist is never created: started with one (and no
# XDG folders set), the editor recalls its project, remembers the folder,
# opens the folder chooser, keeps an edit past the recovery timer and quits
# without storing; nothing appears at HOME. It says once (on the status
# line) that no recovery copy is kept.
source "$(dirname "$0")/../support/window_lib.sh"

home="$WORK/nohome"
unset XDG_CONFIG_HOME XDG_STATE_HOME XDG_CACHE_HOME
printf 'Homeless Mix\np\t1\t10\nend\n' >"$WORK/faders.txt"
printf '1 first.wav +\nend\n' >"$WORK/tracks.txt"
printf 'pre\toff\nend\n' >"$WORK/prefs.txt"

cd "$WORK"
HOME="$home" "$APP_BIN" >"$WORK/app.log" 2>&1 &
APP_PID=$!
CONTROL=$(wait_visible "$CONTROL_TITLE")
sleep 0.5
status=$(status_text)
case "$status" in
  *"No recovery copy is kept: there is no home folder, and XDG_STATE_HOME is not set"*) ;;
  *) fail "status line: $status" ;;
esac

# The chooser reads the toolkit's preferences; cancelled at once.
keys_to "$CONTROL" "ctrl+o"
QUESTION=$(wait_visible "(Unstored changes|Open Project Folder)")
if is_visible "Unstored changes"; then
  keys_to "$QUESTION" Tab Tab space # "Don't store": the files were not as stored
  QUESTION=$(wait_visible "Open Project Folder")
fi
keys_to "$QUESTION" Escape
wait_hidden "Open Project Folder"

FADERS=$(show_aside f "Faders")
click_at "$FADERS" 190 216
type_text "vocals"
press_keys Tab
sleep 3
[ "$(grep -c "no recovery copy is kept" "$WORK/app.log")" = 1 ] ||
  fail "the editor did not say once that no recovery copy is kept"
quit_without_storing
wait_exit
[ "$APP_STATUS" = "0" ] || fail "exit status $APP_STATUS"
[ ! -e "$home" ] || fail "the missing home folder was created: $(find "$home")"
echo "ok"
