#!/usr/bin/env bash
# A target typed key by key into "Target LUFS" that prefs.txt writes with
# other figures than a preset's shows as "Free value", as any other free
# target does: -14.05, written "-14.1", showed "Streaming: -14 LUFS". The
# preset choice is compared on screen with the one a plain free target of
# -14.3 shows, and prefs.txt holds the figure the mix gets.
source "$(dirname "$0")/../support/window_lib.sh"
command -v import >/dev/null && command -v compare >/dev/null || { echo "no ImageMagick: skipped"; exit 77; }

start_app
PREFS=$(show_aside p "Preferences")

# Types a target into "Target LUFS" (x 360..410, y 406..426), leaves the
# field, and takes a picture of the preset choice (x 60..270, y 406..426).
target_and_choice() {
  click_at "$PREFS" 385 416
  press_keys ctrl+a BackSpace
  type_text "$1"
  press_keys Tab
  sleep 0.3
  import -window "$PREFS" -crop 210x20+60+406 +repage "$WORK/$2.png" || fail "no screenshot"
}
target_and_choice "-14.3" free
target_and_choice "-14.05" typed
differ=$(compare -metric AE "$WORK/free.png" "$WORK/typed.png" null: 2>&1 || true)
[ "${differ%% *}" = "0" ] || fail "-14.05 LUFS shows another preset than a free target ($differ pixels differ)"

keys_to "$CONTROL" "ctrl+s"
wait_file prefs.txt
grep -qxF "$(printf 'loudness\t-14.1')" "$WORK/prefs.txt" || fail "prefs.txt: $(cat "$WORK/prefs.txt")"
echo "ok"
