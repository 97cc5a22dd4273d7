#!/usr/bin/env bash
# Channel names in the Faders window: a name typed on strip 2 and a file
# picked with the "*" button of strip 4 at bank 2 (channel 14) reach
# tracks.txt through "Store Track Names".
source "$(dirname "$0")/../support/window_lib.sh"

start_app
FADERS=$(show_aside f "Faders")

# A name typed on strip 2 is stored when the field loses the focus.
click_at "$FADERS" 190 216
type_text "vocals"
keys_to "$FADERS" Tab

# Bank 2, then the "*" button of strip 4 and a file picked in the chooser.
: >"$WORK/take_04.wav"
click_at "$FADERS" 59 137
click_at "$FADERS" 262 277
CHOOSER=""
for _ in $(seq 100); do
  CHOOSER=$(xdotool search --onlyvisible --name "^Choose File$" 2>/dev/null | head -1 || true)
  [ -n "$CHOOSER" ] && break
  sleep 0.1
done
[ -n "$CHOOSER" ] || fail "no file chooser was shown"
xdotool windowmove --sync "$CHOOSER" 0 620 2>/dev/null || true
sleep 0.3
xdotool windowfocus "$CHOOSER" 2>/dev/null || true
type_text "take_04.wav"
keys_to "$CHOOSER" Return
for _ in $(seq 50); do
  xdotool search --onlyvisible --name "^Choose File$" >/dev/null 2>&1 || break
  sleep 0.1
done

is_visible "Choose File" && fail "the chooser is still open"
store_item 2
wait_file tracks.txt
grep -qx "2 vocals +" "$WORK/tracks.txt" || fail "channel 2 not named: $(head -3 "$WORK/tracks.txt")"
grep -qx "14 $WORK/take_04.wav +" "$WORK/tracks.txt" \
  || fail "channel 14 not named after the file: $(sed -n 14p "$WORK/tracks.txt")"

keys_to "$CONTROL" "ctrl+q"
wait_exit
[ "$APP_STATUS" = "0" ] || fail "exit status $APP_STATUS"
echo "ok"
