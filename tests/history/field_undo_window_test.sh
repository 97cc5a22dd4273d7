#!/usr/bin/env bash
# Ctrl+Z pressed twice inside a number field: the first takes back the
# typing not yet committed, and once the field shows its committed value
# again the second takes back the project's last step; it never brings the
# typing back. A level of strip 1 is committed as -6, then a 5 typed after
# it; two Ctrl+Z from inside the field leave the level at the default 0
# (the 5 gone, the -6 undone), and a redo brings the -6 back. In the field
# again, Ctrl+Shift+Z with nothing undone there leaves the typing alone
# (the toolkit took it for an undo), and Ctrl+Y puts back what Ctrl+Z took.
source "$(dirname "$0")/../support/window_lib.sh"

store_faders() {
  rm -f "$WORK/faders.txt"
  store_item 1
  wait_file faders.txt
}
level_line() { grep $'^v\t1\t' "$WORK/faders.txt" || true; }

start_app
FADERS=$(show_aside f "Faders")
# "auto" of strip 1, then its level typed and committed with Return.
click_at "$FADERS" 292 187
click_at "$FADERS" 335 187
keys_to "$FADERS" End BackSpace BackSpace BackSpace BackSpace BackSpace
type_text "-6"
press_keys Return
# A digit typed after it, not committed; then Ctrl+Z twice without leaving
# the field.
press_keys End
type_text "5"
press_keys ctrl+z
press_keys ctrl+z
press_keys Tab
store_faders
[ "$(level_line)" = $'v\t1\t0.00' ] \
  || fail "two Ctrl+Z in the field left the level line '$(level_line)'"

keys_to "$CONTROL" "ctrl+shift+z"
store_faders
[ "$(level_line)" = $'v\t1\t-6.00' ] || fail "the redo left the level line '$(level_line)'"
# A 5 typed after the -6.0 shown: Ctrl+Shift+Z keeps it, Ctrl+Z takes it back,
# Ctrl+Y puts it back; leaving the field stores -6.05 (the field shows -6.0).
click_at "$FADERS" 335 187
press_keys End
type_text "5"
press_keys ctrl+shift+z
press_keys ctrl+z
press_keys ctrl+y
press_keys Tab
store_faders
[ "$(level_line)" = $'v\t1\t-6.05' ] \
  || fail "Ctrl+Shift+Z, Ctrl+Z, Ctrl+Y in the field left the level line '$(level_line)'"
echo "ok"
