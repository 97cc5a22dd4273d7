#!/usr/bin/env bash
# Effects and routing reach the mix document: pick channel 5 in the Effects
# window, switch "Peak Comp" on, route channel 7 to submix 2 in the Submix
# Matrix, then "Store Faders / Effects" from the control window.
source "$(dirname "$0")/../support/window_lib.sh"

# The editor windows open over the control window: raise a window before
# clicking into it.
click_raised() {
  xdotool windowraise "$1"
  sleep 0.2
  click_at "$@"
}

start_app
keys_to "$CONTROL" "ctrl+e"
EFFECTS=$(wait_visible "Effects")

# Channel spinner (190, 22, 40 x 20): select its text and type 5.
click_raised "$EFFECTS" 200 32
keys_to "$EFFECTS" "ctrl+a" "5" "Tab"
# "Peak Comp" toggle (30, 125, 100 x 20).
click_at "$EFFECTS" 80 135

keys_to "$CONTROL" "ctrl+g"
SUBS=$(wait_visible "Submix Matrix")
# Bank spinner (20, 30, 40 x 24) to 2: channels 6..10; row B is channel 7.
click_raised "$SUBS" 30 42
keys_to "$SUBS" "ctrl+a" "2" "Tab"
# Button "2" of row B: (238, 117), 17 x 15.
click_at "$SUBS" 246 124

# "Store Faders / Effects", with the control window on top again.
xdotool windowraise "$CONTROL"
sleep 0.2
store_item 1
wait_file faders.txt

doc="$WORK/faders.txt"
grep -qxP 'comp\t5\t0\.0\t10\.0\t100\.0\t1\.5' "$doc" \
  || fail "no default comp line for channel 5 in: $(cat -A "$doc")"
grep -qxP 'sub\t2\t7' "$doc" || fail "no sub line of submix 2 listing 7 in: $(cat -A "$doc")"
if grep -qP '^comp\t(?!5\t)' "$doc"; then fail "comp switched on for another slot"; fi
echo "ok"
