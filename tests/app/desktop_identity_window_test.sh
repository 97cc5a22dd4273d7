#!/usr/bin/env bash
# Every window carries the program's class and icon, as a desktop reads
# them to tie a window to the menu entry (StartupWMClass=faderwerk) and to
# draw it in a task bar: WM_CLASS "faderwerk", "Faderwerk" and a
# _NET_WM_ICON with the icon at 16, 32, 48, 64 and 128 pixels. The eight
# editor windows, the Mixing window, the folder chooser and a question are
# read with xprop.
source "$(dirname "$0")/../support/window_lib.sh"
command -v xprop >/dev/null || fail "xprop is not installed (Debian: x11-utils)"

# A slow stand-in engine, so that the Mixing window stays up.
engine="$WORK/engine"
mkdir -p "$engine"
printf '#!/bin/sh\ntrap "exit 130" TERM\nwhile :; do echo "progress: 1%%"; sleep 0.1; done\n' \
  >"$engine/sonbus"
chmod +x "$engine/sonbus"
export PATH="$engine:$PATH"

# Checks the class and the icon of a window, named by its title.
check_window() {
  local title="$1" wid class icon
  wid=$(wait_visible "$title")
  class=$(xprop -id "$wid" WM_CLASS)
  [ "$class" = 'WM_CLASS(STRING) = "faderwerk", "Faderwerk"' ] || fail "$title: $class"
  icon=$(xprop -id "$wid" -notype 32c _NET_WM_ICON)
  python3 -c "$check_icon" "$title" <<<"$icon" || fail "$title: no program icon"
}
check_icon=$(cat <<'PY'
import sys
title, text = sys.argv[1], sys.stdin.read().strip()
if " = " not in text:
    sys.exit(f"{title}: {text}")
values = [int(v) for v in text.split(" = ", 1)[1].split(",")]
sizes, at = [], 0
while at + 2 <= len(values):
    w, h = values[at], values[at + 1]
    pixels = values[at + 2:at + 2 + w * h]
    if len(pixels) != w * h:
        sys.exit(f"{title}: a {w}x{h} icon with {len(pixels)} pixels")
    # the picture, not a blank square: opaque pixels of more than one colour
    opaque = {p & 0xFFFFFF for p in pixels if p >> 24 == 255}
    if len(opaque) < 3:
        sys.exit(f"{title}: the {w}x{h} icon is blank")
    sizes.append((w, h))
    at += 2 + w * h
if sizes != [(16, 16), (32, 32), (48, 48), (64, 64), (128, 128)]:
    sys.exit(f"{title}: icon sizes {sizes}")
PY
)

start_app
check_window "$CONTROL_TITLE"
for pair in "f Faders" "e Effects" "r Reverb" "g Submix Matrix" "v VCA Matrix" \
  "p Preferences" "t Timeline"; do
  keys_to "$CONTROL" "ctrl+${pair%% *}"
  check_window "${pair#* }"
  keys_to "$CONTROL" "ctrl+shift+${pair%% *}"
done

# The folder chooser.
keys_to "$CONTROL" "ctrl+o"
check_window "Open Project Folder"
keys_to "$(wait_visible "Open Project Folder")" Escape
wait_hidden "Open Project Folder"

# The Mixing window, while the stand-in engine runs.
keys_to "$CONTROL" "ctrl+m"
check_window "Mixing"
keys_to "$(wait_visible Mixing)" Escape
wait_hidden "Mixing"

# A question: Quit with an unstored change (a new mix name).
FADERS=$(show_aside f "Faders")
click_at "$FADERS" 80 41
type_text "Changed"
press_keys Return
keys_to "$CONTROL" "ctrl+q"
check_window "Unstored changes"
keys_to "$(wait_visible "Unstored changes")" Escape
wait_hidden "Unstored changes"

keys_to "$CONTROL" "ctrl+q"
keys_to "$(wait_visible "Unstored changes")" Tab Tab space
wait_exit
[ "$APP_STATUS" = "0" ] || fail "exit status $APP_STATUS"
echo "ok"
