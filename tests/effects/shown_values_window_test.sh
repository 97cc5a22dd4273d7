#!/usr/bin/env bash
# A slider shows the value the project holds, with its decimals: the
# high-pass slider (step 1) loaded with 150.4 must not look the same as one
# loaded with 150. The slider is captured from the screen after each recall
# and the pictures compared.
source "$(dirname "$0")/../support/window_lib.sh"
command -v import >/dev/null || fail "ImageMagick's import is needed (scripts/setup.sh installs it)"

document() { printf 'Shown Mix\nhp\t1\t%s\nend\n' "$1" >"$WORK/faders.txt"; }

start_app
EFFECTS=$(show_aside e "Effects")

# Recalls faders.txt and captures the high-pass "Hz" slider (x 31, y 553,
# 100 x 20) of the Effects window into a picture file.
capture_after_recall() {
  recall_item 1
  sleep 0.5
  import -window "$EFFECTS" -crop 100x20+31+553 +repage "$WORK/$1.ppm"
}

document 150.4
capture_after_recall a
document 150
capture_after_recall b
document 150.4
capture_after_recall c

cmp -s "$WORK/a.ppm" "$WORK/c.ppm" || fail "the same value shows differently after two recalls"
cmp -s "$WORK/a.ppm" "$WORK/b.ppm" && fail "150.4 shows like 150"

# Stored again, the value is written as it was loaded.
rm -f "$WORK/faders.txt"
store_item 1
wait_file faders.txt
grep -qxF "$(printf 'hp\t1\t150.4')" "$WORK/faders.txt" || fail "hp line: $(grep '^hp' "$WORK/faders.txt")"

keys_to "$CONTROL" "ctrl+q"
wait_exit
echo "ok"
