#!/usr/bin/env bash
# Readable in every colour, checked on the pixels of the Faders window: with
# the window colour 7 (white), where the yellow captions used to vanish, the
# "channel bank" caption is dark; a level of -144 shows its minus sign.
source "$(dirname "$0")/../support/window_lib.sh"
command -v import >/dev/null && command -v convert >/dev/null || { echo "no ImageMagick: skipped"; exit 77; }

printf 'Readable\nt\t0\t0\t0\nv\t1\t-144\nend\n' >"$WORK/faders.txt"
printf 'pre\toff\ncolor\t7\nend\n' >"$WORK/prefs.txt"
start_app
FADERS=$(show_aside f "Faders")
sleep 0.5
import -window "$FADERS" "$WORK/faders.png" || fail "no screenshot"

# Dark pixels (below half grey) of a window-relative box as rows of 0 and 1.
dark_rows() {  # w h x y
  convert "$WORK/faders.png" -crop "$1x$2+$3+$4" +repage -colorspace gray -threshold 50% txt:- |
    python3 -c '
import re, sys
w, h = int(sys.argv[1]), int(sys.argv[2])
rows = [[0] * w for _ in range(h)]
for line in sys.stdin:
    m = re.match(r"(\d+),(\d+):.*gray\((\d+)", line)
    if m and int(m.group(3)) == 0:
        rows[int(m.group(2))][int(m.group(1))] = 1
for r in rows:
    print("".join(map(str, r)))
' "$1" "$2"
}

# The caption "channel bank" stands above the bank spinner at (26, 132): at
# least some of its pixels are dark on the white window.
caption=$(dark_rows 80 14 26 116 | tr -cd 1 | wc -c)
[ "$caption" -ge 40 ] || fail "the bank caption has $caption dark pixels on colour 7: unreadable"

# The level text of strip 1 (x 313.., y 177..197): its first glyph from the
# left is the minus sign, a short bar, not the tall "1" of "144.0".
dark_rows 48 14 315 180 >"$WORK/level.txt"
python3 - "$WORK/level.txt" <<'PY' || fail "the level -144.0 shows no minus sign: $(cat "$WORK/level.txt")"
import sys
rows = [l.strip() for l in open(sys.argv[1]) if l.strip()]
cols = list(zip(*rows))
dark = [i for i, c in enumerate(cols) if "1" in c]
if not dark:
    sys.exit("no text")
first = dark[0]
end = first
while end < len(cols) and "1" in cols[end]:
    end += 1
glyph_rows = [r for r in rows if "1" in r[first:end]]
# A minus: at least 3 pixels wide, at most 3 rows high.
sys.exit(0 if end - first >= 3 and len(glyph_rows) <= 3 else 1)
PY

# The hand-written files are not as a store writes them: Quit asks.
quit_without_storing
wait_exit
echo "ok"
