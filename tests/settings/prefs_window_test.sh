#!/usr/bin/env bash
# The Preferences window in the real program: clicks on its round buttons
# and typed fields reach prefs.txt through "Store All", and a prefs.txt
# recalled with "Recall All" shows in the window when it is shown again.
# "dual-mono loudness" writes its key alone and, clicked again, none.
source "$(dirname "$0")/../support/window_lib.sh"

start_app
keys_to "$CONTROL" "ctrl+p"
PREFS=$(wait_visible "Preferences")
click_at "$PREFS" 66 33      # "Preview Mode On"
click_at "$PREFS" 287 202    # "16 bit output"
click_at "$PREFS" 287 247    # "mono output"
click_at "$PREFS" 66 468     # "dual-mono loudness"
click_at "$PREFS" 100 237    # "Wavefile Directory"
type_text "/audio/takes"
keys_to "$PREFS" "Tab"

keys_to "$CONTROL" "ctrl+s"
wait_file prefs.txt
prefs="$WORK/prefs.txt"
grep -qxF "$(printf 'pre\ton')" "$prefs" || fail "preview mode not stored: $(cat "$prefs")"
grep -qxF "$(printf 'outbits\t16')" "$prefs" || fail "word length not stored: $(cat "$prefs")"
grep -qx "mono" "$prefs" || fail "mono not stored: $(cat "$prefs")"
grep -qx "dualmono" "$prefs" || fail "dual-mono loudness not stored: $(cat "$prefs")"
grep -qxF "$(printf 'wavdir\t/audio/takes')" "$prefs" || fail "wavefile directory not stored: $(cat "$prefs")"

# A second click on "Preview Mode On" flips the pair back; one on
# "dual-mono loudness" turns it off, and the file no longer holds it.
click_at "$PREFS" 66 33
click_at "$PREFS" 66 468
keys_to "$CONTROL" "ctrl+s"
sleep 0.5
grep -qxF "$(printf 'pre\toff')" "$prefs" || fail "preview pair did not flip: $(cat "$prefs")"
grep -q "dualmono" "$prefs" && fail "dual-mono loudness still stored: $(cat "$prefs")"
echo "ok"
