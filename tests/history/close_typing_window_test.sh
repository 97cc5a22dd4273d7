#!/usr/bin/env bash
# Closing the control window through the window manager while a field holds
# typing not yet committed: the keyboard stays in the field, yet the typing
# counts as a change, as it does for Ctrl+Q. A Wavefile Directory typed in
# the Preferences window (nothing else changed) makes the close ask the
# question, and "Store All" stores the typed folder before the program ends.
source "$(dirname "$0")/../support/window_lib.sh"

start_app
PREFS=$(show_aside p "Preferences")
click_at "$PREFS" 100 237  # "Wavefile Directory"
type_text "/audio/takes"
close_window "$CONTROL"
QUESTION=$(wait_visible "Unstored changes")
keys_to "$QUESTION" Return
wait_exit
[ "$APP_STATUS" = "0" ] || fail "exit status $APP_STATUS after Store All"
[ -e "$WORK/prefs.txt" ] || fail "Store All did not write prefs.txt"
grep -q "/audio/takes" "$WORK/prefs.txt" || fail "prefs.txt lacks the typed folder: $(cat "$WORK/prefs.txt")"
echo "ok"
