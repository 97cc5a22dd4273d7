#!/usr/bin/env bash
# A point of the Timeline dragged away and brought back to where it was
# grabbed keeps its level when the button is let go: channel 1's -12.05 dB
# at index 3 stayed -12.05, not -12.1 (the drag's tenths of a decibel), and
# its -3.05 dB at index 2 dragged down and back in fine steps (Shift) too.
source "$(dirname "$0")/../support/window_lib.sh"

# Four active indices at 0, 5, 10 and 15 s; channel 1 has a point at each.
tab=$'\t'
cat >"$WORK/faders.txt" <<DOC
Drag Back

t${tab}0${tab}0.000${tab}0
v${tab}1${tab}-6.00

t${tab}0${tab}5.000${tab}0
v${tab}1${tab}-3.05

t${tab}0${tab}10.000${tab}0
v${tab}1${tab}-12.05

t${tab}0${tab}15.000${tab}0
v${tab}1${tab}0.00

end
DOC

levels_of_channel_1() { grep $'^v\t1\t' "$WORK/faders.txt" | cut -f3 | tr '\n' ' '; }

start_app
recall_item 1
sleep 0.3
show_timeline

# The plot spans x 46..888 for 0..17 s and y 62..378 for +12 dB .. silence.
x_of() { echo $((46 + $1 * 842 / 17)); }
y_of() { awk -v db="$1" 'BEGIN { printf "%d", 62 + (12 - db) * 292 / 72 + 0.5 }'; }

# Grabs the point at (X, Y), moves it down by 4..20 pixels and back to Y,
# and lets it go there; with "shift", Shift is held all the while.
drag_down_and_back() {
  local px="$1" py="$2" mod="${3:-}"
  xdotool mousemove --window "$TIMELINE" "$px" "$py"
  sleep 0.2
  [ -n "$mod" ] && xdotool keydown "$mod"
  xdotool mousedown 1
  sleep 0.1
  for dy in 4 8 12 16 20 16 12 8 4 0; do
    xdotool mousemove --window "$TIMELINE" "$px" $((py + dy))
    sleep 0.05
  done
  sleep 0.2
  xdotool mouseup 1
  [ -n "$mod" ] && xdotool keyup "$mod"
  sleep 0.3
}

drag_down_and_back "$(x_of 10)" "$(y_of -12.05)"
drag_down_and_back "$(x_of 5)" "$(y_of -3.05)" shift

rm -f "$WORK/faders.txt"
store_item 1
wait_file faders.txt
[ "$(levels_of_channel_1)" = "-6.00 -3.05 -12.05 0.00 " ] \
  || fail "channel 1's levels after dragging back are '$(levels_of_channel_1)'"
echo "ok"
