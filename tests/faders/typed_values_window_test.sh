#!/usr/bin/env bash
# Values typed key by key into the strips of the Faders window, as people
# type them: a refused pan or ramp stores nothing of its partial text and
# the field shows the kept value again; the level spinner's arrows stop at
# +12 and -144 dB; a decimal comma is a decimal point; Ctrl+S works with
# the focus inside a field and stores what the field was given.
source "$(dirname "$0")/../support/window_lib.sh"

# Channel 5: pan 40, and at time index 1 a level point with a ramp of 2.
printf 'Typed Mix\np\t5\t40\nt\t0\t0\t0\nv\t5\t0\nrmp\t2\nend\n' >"$WORK/faders.txt"
start_app
recall_item 1
rm -f "$WORK/faders.txt"
store_item 1
wait_file faders.txt
cp "$WORK/faders.txt" "$WORK/before.txt"
grep -qxF "$(printf 'p\t5\t40')" "$WORK/before.txt" || fail "pan 40 not recalled: $(cat "$WORK/before.txt")"
grep -qxF "$(printf 'rmp\t2.000')" "$WORK/before.txt" || fail "ramp 2 not recalled: $(cat "$WORK/before.txt")"

FADERS=$(show_aside f "Faders")
# Strip 5 stands at y 297: pan field at x 547, ramp at 442, level at 313
# with its arrows at x 359..371 (up: top half, down: bottom half).
ROW=306
clear_field() { press_keys End BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace; }

# "150" into the pan that holds 40, committed with Enter: refused.
click_at "$FADERS" 567 $ROW
clear_field
type_text "150"
press_keys Return
# "-3" into the ramp of 2, then Ctrl+S from inside the ramp field: the
# ramp is committed (and refused) before Store All runs.
click_at "$FADERS" 459 $ROW
clear_field
type_text "-3"
rm -f "$WORK/faders.txt"
press_keys "ctrl+s"
wait_file faders.txt
diff -u "$WORK/before.txt" "$WORK/faders.txt" >&2 || fail "a refused value changed faders.txt"

# The fields show the kept values: one more key proves their text. The pan
# field's "40" with its last digit removed is 4; the ramp's "2" with a 5
# typed after it is 25 (had they kept "150" and "-3", these would be 15
# and a refused -35).
click_at "$FADERS" 567 $ROW
press_keys End BackSpace Return
click_at "$FADERS" 459 $ROW
press_keys End
type_text "5"
rm -f "$WORK/faders.txt"
press_keys "ctrl+s"
wait_file faders.txt
grep -qxF "$(printf 'p\t5\t4')" "$WORK/faders.txt" || fail "pan field did not show 40: $(grep '^p' "$WORK/faders.txt")"
grep -qxF "$(printf 'rmp\t25.000')" "$WORK/faders.txt" || fail "ramp field did not show 2: $(grep '^rmp' "$WORK/faders.txt")"

level_line() { grep $'^v\t5\t' "$WORK/faders.txt" || true; }
store_and_check_level() {
  rm -f "$WORK/faders.txt"
  keys_to "$FADERS" "ctrl+s"
  wait_file faders.txt
  [ "$(level_line)" = "$(printf 'v\t5\t%s' "$1")" ] || fail "$2: level line '$(level_line)', not $1"
}

# The level spinner: from 11.9 one up click reaches +12 and a second one
# keeps it there (it used to wrap round to -144).
click_at "$FADERS" 336 $ROW
clear_field
type_text "11.9"
press_keys Return
click_at "$FADERS" 365 300
store_and_check_level 12.00 "up click from 11.9"
click_at "$FADERS" 365 300
store_and_check_level 12.00 "up click at +12"
# From -143.9 one down click reaches -144, a second one keeps it there.
click_at "$FADERS" 336 $ROW
clear_field
type_text "-143.9"
press_keys Return
click_at "$FADERS" 365 314
store_and_check_level -144.00 "down click from -143.9"
click_at "$FADERS" 365 314
store_and_check_level -144.00 "down click at -144"
# From 0 dB, three clicks down and three up give 0.00, not -0.00.
click_at "$FADERS" 336 $ROW
clear_field
type_text "0"
press_keys Return
for _ in 1 2 3; do click_at "$FADERS" 365 314; done
store_and_check_level -0.30 "three steps down"
for _ in 1 2 3; do click_at "$FADERS" 365 300; done
store_and_check_level 0.00 "three steps down and up"

# A decimal comma is the decimal point ("-2,5" is -2.5 dB, written with a
# point); "2,5,1" is no number and is refused, keeping -2.5.
click_at "$FADERS" 336 $ROW
clear_field
type_text "-2,5"
press_keys Return
store_and_check_level -2.50 "-2,5 typed"
click_at "$FADERS" 336 $ROW
clear_field
type_text "2,5,1"
press_keys Return
store_and_check_level -2.50 "2,5,1 typed"

keys_to "$CONTROL" "ctrl+q"
wait_exit
[ "$APP_STATUS" = "0" ] || fail "exit status $APP_STATUS"
echo "ok"
