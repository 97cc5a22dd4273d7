#!/usr/bin/env bash
# The Effects, Reverb, Submix Matrix and VCA Matrix windows open at their
# sizes and take clicks and typing at the edges of their ranges (last matrix
# page, submix typed past 8, the master, a reverb slider drag) without
# failing; the program still quits cleanly afterwards (without storing).
source "$(dirname "$0")/../support/window_lib.sh"

click_raised() {
  xdotool windowraise "$1"
  sleep 0.2
  click_at "$@"
}

check_size() {
  local wid="$1" want="$2" got
  got=$(xdotool getwindowgeometry "$wid" | sed -n 's/.*Geometry: *//p')
  [ "$got" = "$want" ] || fail "window $wid is $got, not $want"
}

alive() {
  kill -0 "$APP_PID" 2>/dev/null || fail "the program ended: $*"
}

start_app

keys_to "$CONTROL" "ctrl+e"
EFFECTS=$(wait_visible "Effects")
check_size "$EFFECTS" 520x620
# Submix selector, then its spinner typed past the maximum; then Master.
click_raised "$EFFECTS" 37 59
click_raised "$EFFECTS" 200 68
keys_to "$EFFECTS" "ctrl+a" "9" "9" "Tab"
click_raised "$EFFECTS" 37 88
# Every effect toggle on the master.
for y in 135 350 530; do
  for x in 80 200 320 440; do click_at "$EFFECTS" "$x" "$y"; done
done
alive "after the Effects window"

keys_to "$CONTROL" "ctrl+r"
REVERB=$(wait_visible "Reverb")
check_size "$REVERB" 410x255
click_raised "$REVERB" 60 30
# Drag the room length slider to its far end and release.
xdotool windowraise "$REVERB"
xdotool mousemove --window "$REVERB" 200 170 mousedown 1 mousemove --window "$REVERB" 400 170 mouseup 1
sleep 0.2
alive "after the Reverb window"

for pair in "g:Submix Matrix" "v:VCA Matrix"; do
  key="${pair%%:*}" title="${pair#*:}"
  keys_to "$CONTROL" "ctrl+$key"
  wid=$(wait_visible "$title")
  check_size "$wid" 460x280
  # The spinner's down arrow wraps bank 1 to the last page, 24 (channels
  # 116..120); click every button of row E.
  click_raised "$wid" 54 49
  for x in 216 246 277 308 339 370 401 432; do click_at "$wid" "$x" 244; done
  alive "after the $title window"
  keys_to "$CONTROL" "ctrl+shift+$key"
  wait_hidden "$title"
done

# The clicks left unstored changes: Quit asks, and is answered.
quit_without_storing
wait_exit
[ "$APP_STATUS" = "0" ] || fail "exit status $APP_STATUS"
echo "ok"
