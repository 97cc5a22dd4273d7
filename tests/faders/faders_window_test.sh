#!/usr/bin/env bash
# The Faders window driven as a user would: Ctrl+F shows it, the time index
# is typed, the bank stepped with the mouse, the index made active, strip 3's
# "auto" toggle set and a level typed. "Store Faders / Effects" then writes
# channel 13's level line in the block of time index 5, and "Propagate
# Index" from the "Edit Index" menu copies it to time index 6.
source "$(dirname "$0")/../support/window_lib.sh"

start_app
FADERS=$(show_aside f "Faders")

# Time index 5, typed into the spinner.
click_at "$FADERS" 40 92
keys_to "$FADERS" End BackSpace BackSpace BackSpace
type_text "5"
keys_to "$FADERS" Return

# Bank 2 with the spinner's up arrow (strips 1..10 are channels 11..20).
click_at "$FADERS" 59 137

# "Active" for the index, then "auto" and a level of -3.5 dB on strip 3.
click_at "$FADERS" 143 90
click_at "$FADERS" 292 247
click_at "$FADERS" 335 247
keys_to "$FADERS" End BackSpace BackSpace BackSpace BackSpace BackSpace
keys_to "$FADERS" minus 3 period 5
keys_to "$FADERS" Return

# The block of one time index: its "t" line up to the next blank line
# before a "t" or "cue" line. Prints the level lines of block N (1-based).
levels_of_block() {
  awk -v n="$1" '
    /^t\t/ { block++ ; next }
    block == n && /^v(ca)?\t/ { print }
  ' "$WORK/faders.txt"
}

store_item 1
wait_file faders.txt
grep -q $'^t\t' "$WORK/faders.txt" || fail "faders.txt has no time line: $(cat "$WORK/faders.txt")"
[ "$(grep -c $'^t\t' "$WORK/faders.txt")" = "2" ] || fail "expected time indices 1 and 5 active"
[ -z "$(levels_of_block 1)" ] || fail "time index 1 got level lines: $(levels_of_block 1)"
[ "$(levels_of_block 2)" = $'v\t13\t-3.50' ] \
  || fail "block of time index 5 holds '$(levels_of_block 2)', not channel 13 at -3.50"

# "Propagate Index" (item 3 of "Edit Index") copies index 5 onto index 6.
pick_menu_item "$FADERS" 399 116 20 3
rm -f "$WORK/faders.txt"
store_item 1
wait_file faders.txt
[ "$(grep -c $'^t\t' "$WORK/faders.txt")" = "3" ] || fail "propagated index 6 is not active"
[ "$(levels_of_block 3)" = $'v\t13\t-3.50' ] \
  || fail "block of time index 6 holds '$(levels_of_block 3)' after propagating"

keys_to "$CONTROL" "ctrl+q"
wait_exit
[ "$APP_STATUS" = "0" ] || fail "exit status $APP_STATUS"
echo "ok"
