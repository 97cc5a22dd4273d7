#!/usr/bin/env bash
# Takes every picture of the README from the program as it is: installs
# what is missing, builds, starts the editor on an Xvfb display of its own
# in a fresh copy of the demo project (recalled at start) and saves a PNG
# of each of its windows, each checked to have its window's size. One
# command, also from a fresh clone:
#   scripts/screenshots.sh [OUT_DIR]     (default docs/screenshots)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="${1:-$root/docs/screenshots}"
build="${FADERWERK_BUILD_DIR:-$root/build}"
"$root/scripts/setup.sh"
if ! command -v import >/dev/null || ! import -version 2>/dev/null | grep -q ImageMagick; then
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq imagemagick </dev/null
fi
"$root/scripts/build.sh"
mkdir -p "$out"

source "$root/scripts/xvfb.sh"
start_scratch_session faderwerk-shots
work="$WORK"

"$root/scripts/make-demo" "$work/demo" >/dev/null
cd "$work/demo"
# The mix rendered once, so that the master's lane has its audio; the
# overviews go to a cache folder of the session's own.
"$build/sonbus/sonbus" --quiet >/dev/null
export XDG_CACHE_HOME="$work/cache"
"$build/faderwerk" >/dev/null 2>&1 &
APP_PID=$!

visible() {
  for _ in $(seq 100); do
    local wid
    wid=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1 || true)
    if [ -n "$wid" ]; then echo "$wid"; return 0; fi
    sleep 0.1
  done
  echo "window $1 not shown" >&2
  return 1
}
control=$(visible "(.* - )?Faderwerk")
sleep 1

# Saves a window's picture and checks that it has the window's size (a
# window still being laid out, or one partly off the screen, would not).
save() {
  local wid="$1" file="$2" geometry size
  import -window "$wid" "$out/$file.png"
  geometry=$(xwininfo -id "$wid" | awk '/Width:/ {w = $2} /Height:/ {h = $2} END {print w "x" h}')
  size=$(identify -format '%wx%h' "$out/$file.png")
  if [ "$geometry" != "$size" ]; then
    echo "screenshots: $file.png is $size, its window $geometry" >&2
    exit 1
  fi
  echo "$file.png $size"
}
save "$control" control

shoot() {
  local key="$1" title="$2" file="$3" wid
  xdotool windowfocus --sync "$control" 2>/dev/null || true
  xdotool key --clearmodifiers "ctrl+$key"
  wid=$(visible "$title")
  xdotool windowmove --sync "$wid" 0 0 2>/dev/null || true
  sleep 0.5
  save "$wid" "$file"
  xdotool windowfocus --sync "$control" 2>/dev/null || true
  xdotool key --clearmodifiers "ctrl+shift+$key"
  sleep 0.3
}
shoot f "Faders" faders
shoot e "Effects" effects
shoot r "Reverb" reverb
shoot g "Submix Matrix" submix-matrix
shoot v "VCA Matrix" vca-matrix
shoot p "Preferences" preferences
# The Timeline with time index 4 (the VCA dip at 0:14) picked by a click on
# its line, and the mouse over the master's curve.
xdotool windowfocus --sync "$control" 2>/dev/null || true
xdotool key --clearmodifiers ctrl+t
wid=$(visible "Timeline")
xdotool windowmove --sync "$wid" 0 0 2>/dev/null || true
sleep 0.5
xdotool mousemove --window "$wid" 582 70 click 1
xdotool mousemove --window "$wid" 760 170
sleep 0.5
save "$wid" timeline
# The Lanes view (L in the plot) of all 13 strips in a window tall enough
# for them, the mouse over the lead's lane.
xdotool key --clearmodifiers l
xdotool windowsize --sync "$wid" 900 902 2>/dev/null || xdotool windowsize "$wid" 900 902
sleep 1.5
xdotool mousemove --window "$wid" 640 330
sleep 0.5
save "$wid" timeline-lanes
echo "screenshots in $out"
