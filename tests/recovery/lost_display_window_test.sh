#!/usr/bin/env bash
# The display goes away (the X server ends, as at a logout that kills it
# first) while a change is unstored: the editor ends and leaves the change
# in its recovery copy, which the next start offers.
source "$(dirname "$0")/../support/window_lib.sh"
source "$(dirname "$0")/../../scripts/xvfb.sh"
trap 'stop_own_xvfb; cleanup' EXIT

COPIES="$XDG_STATE_HOME/faderwerk"
printf 'Lost Mix\np\t1\t10\nend\n' >"$WORK/faders.txt"
printf '1 first.wav +\nend\n' >"$WORK/tracks.txt"
printf 'pre\toff\nend\n' >"$WORK/prefs.txt"

# A display of this test's own, to be ended under the editor.
SHARED_DISPLAY="$DISPLAY"
start_own_xvfb
start_app
FADERS=$(show_aside f "Faders")
click_at "$FADERS" 190 216
type_text "lostname"
xdotool key --clearmodifiers Tab
sleep 0.1
stop_own_xvfb
wait_exit
grep -q "lostname" "$COPIES"/*.recovery 2>/dev/null || fail "no recovery copy holds the change"

export DISPLAY="$SHARED_DISPLAY"
start_app
wait_visible "Recovery copy" >/dev/null
echo "ok"
