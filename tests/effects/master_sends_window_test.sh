#!/usr/bin/env bash
# The master feeds no reverb: in the Effects window its two reverb sends
# are greyed, so clicking their toggles and dragging their sliders with the
# master shown sets nothing, while the same clicks on channel 4 switch its
# sends on. "Store Faders / Effects" then writes sends of channel 4 only.
source "$(dirname "$0")/../support/window_lib.sh"

click_raised() {
  xdotool windowraise "$1"
  sleep 0.2
  click_at "$@"
}

# The reverb and tap reverb toggles (270 and 390, 520; 100 x 20), then a
# drag along each send slider below them.
try_the_sends() {
  click_at "$EFFECTS" 320 530
  click_at "$EFFECTS" 440 530
  for x in 275 395; do
    xdotool mousemove --window "$EFFECTS" "$x" 560 mousedown 1 \
      mousemove --window "$EFFECTS" "$((x + 90))" 560 mouseup 1
    sleep 0.2
  done
}

start_app
keys_to "$CONTROL" "ctrl+e"
EFFECTS=$(wait_visible "Effects")

# Channel spinner (190, 22, 40 x 20): channel 4, typed key by key.
click_raised "$EFFECTS" 200 32
keys_to "$EFFECTS" "ctrl+a" "4" "Tab"
try_the_sends
# Master selector, then the same clicks and drags.
click_raised "$EFFECTS" 37 88
try_the_sends

xdotool windowraise "$CONTROL"
sleep 0.2
store_item 1
wait_file faders.txt

doc="$WORK/faders.txt"
grep -qP '^rev\t4\t' "$doc" || fail "channel 4's reverb send is not on in: $(cat -A "$doc")"
grep -qP '^trev\t4\t' "$doc" || fail "channel 4's tap reverb send is not on in: $(cat -A "$doc")"
if grep -qP '^t?rev\t(M|0)\t' "$doc"; then
  fail "a master reverb send was set in: $(cat -A "$doc")"
fi
echo "ok"
