#!/usr/bin/env bash
# The Timeline's texts stay readable, checked on the pixels of its window:
# in a narrow window the toolbar wraps onto three rows, every control
# whole, the legend onto a second row and the plot starts below them (in a
# wide one each keeps one row); the last ruler label ("10:00",
# at the end of the plot) is drawn whole inside the window; a long cue label
# ends before the next index line, so that index's own label shows there.
source "$(dirname "$0")/../support/window_lib.sh"
command -v import >/dev/null && command -v convert >/dev/null || { echo "no ImageMagick: skipped"; exit 77; }

# Indices at 0, 60 s (a long cue name), 120 s and 9:31.430, so that the
# plot ends at 10:00.
tab=$'\t'
cat >"$WORK/faders.txt" <<DOC
Layout

t${tab}0${tab}0.000${tab}0
v${tab}1${tab}-6.00
v${tab}2${tab}-12.00

cue${tab}a cue name far longer than the room before the next line

t${tab}1${tab}0.000${tab}0
v${tab}1${tab}-3.00

t${tab}2${tab}0.000${tab}0
v${tab}1${tab}-6.00

t${tab}9${tab}31.430${tab}0
v${tab}1${tab}0.00

end
DOC
printf '1 kick-drum-close.wav +\n2 snare-top-and-bottom.wav +\nend\n' >"$WORK/tracks.txt"

start_app
keys_to "$CONTROL" "ctrl+t"
TIMELINE=$(wait_visible "Timeline")

# Resizes the Timeline window and takes its picture as a binary PPM.
shot() {  # width name
  xdotool windowsize --sync "$TIMELINE" "$1" 300 2>/dev/null || xdotool windowsize "$TIMELINE" "$1" 300
  sleep 0.5
  import -window "$TIMELINE" "$WORK/$2.png" || fail "no screenshot"
  convert "$WORK/$2.png" -depth 8 "$WORK/$2.ppm" || fail "no picture"
}

# Measures a picture: prints "key value" lines for the checks below.
measure() {
  python3 - "$WORK/$1.ppm" "$2" <<'PY'
import sys
data = open(sys.argv[1], "rb").read()
# P6 header: magic, width, height, maximum, then the pixels
fields, pos = [], 0
while len(fields) < 4:
    while data[pos:pos + 1].isspace():
        pos += 1
    start = pos
    while not data[pos:pos + 1].isspace():
        pos += 1
    fields.append(data[start:pos])
pos += 1
w, h = int(fields[1]), int(fields[2])
px = lambda x, y: tuple(data[pos + 3 * (y * w + x):pos + 3 * (y * w + x) + 3])
PLOT, INDEX = (30, 32, 38), (84, 88, 100)
# The plot: the rows mostly of its colour, left margin 46, right margin 12.
view_top = int(sys.argv[2])
rows = [y for y in range(view_top, h) if sum(px(x, y) == PLOT for x in range(50, w - 16)) > (w - 66) / 2]
top, bottom = rows[0], rows[-1]
bg = px(w - 4, top - 3)  # the label band's right end: the window colour
ink = lambda c: sum(abs(a - b) for a, b in zip(c, bg)) > 120
print("width", w)
print("plot_top", top)
# A swatch at the start of the legend's second row (the view's top + 18 +
# 5 .. + 12); with one row, the selected index's label stands there.
swatch = [px(x, y) for x in range(47, 56) for y in range(view_top + 23, view_top + 31)]
print("second_row_swatch", int(all(c != bg and c != PLOT for c in swatch)))
# The ruler's labels below the plot: the rightmost column with ink.
ruler = [x for x in range(w) for y in range(bottom + 6, min(h, bottom + 20)) if ink(px(x, y))]
print("ruler_right", max(ruler) if ruler else -1)
# The toolbar above the view: the rightmost column with a control's ink
# (every control whole inside the window), and whether it is drawn at all.
bar = [x for x in range(w) for y in range(4, view_top - 4) if ink(px(x, y))]
print("toolbar_right", max(bar) if bar else -1)
# Index lines (not the selected one) in a plot row near its bottom.
lines = [x for x in range(46, w - 12) if px(x, bottom - 30) == INDEX]
print("lines", ",".join(map(str, lines)))
band = range(top - 14, top - 2)
def ink_between(x0, x1):
    return sum(1 for x in range(max(0, x0), min(w, x1)) for y in band if ink(px(x, y)))
if len(lines) >= 2:
    x3 = lines[1]
    print("label_at_third", ink_between(x3, x3 + 12))
    print("ink_past_third", ink_between(x3 + 25, x3 + 120))
PY
}
value() { grep "^$1 " "$WORK/$2.txt" | cut -d' ' -f2; }

shot 900 wide
measure wide 28 >"$WORK/wide.txt" || fail "cannot measure the wide window"
# At the smallest width the toolbar takes three rows, the view below them.
shot 420 narrow
measure narrow 76 >"$WORK/narrow.txt" || fail "cannot measure the narrow window"
echo "wide: $(tr '\n' ' ' <"$WORK/wide.txt")"
echo "narrow: $(tr '\n' ' ' <"$WORK/narrow.txt")"

# One legend row in the wide window (the plot 18 + 16 below the view's top
# at 28, its first row the top grid line), more in the narrow one, the plot
# a row of 18 lower for each.
[ "$(value plot_top wide)" -le 63 ] || fail "wide window: the plot starts at $(value plot_top wide), not 62"
[ "$(value plot_top narrow)" -ge $(($(value plot_top wide) + 18)) ] ||
  fail "narrow window: the legend did not wrap (plot at $(value plot_top narrow))"
[ "$(value second_row_swatch narrow)" = "1" ] || fail "narrow window: no swatch opens the legend's second row"
# Every control of the toolbar stands whole inside the window.
for pic in wide narrow; do
  [ "$(value toolbar_right $pic)" -gt 200 ] || fail "$pic window: no toolbar"
  [ "$(value toolbar_right $pic)" -le $(($(value width $pic) - 3)) ] ||
    fail "$pic window: the toolbar runs into the edge ($(value toolbar_right $pic))"
done
# The last ruler label ends inside the window, clear of its edge.
for pic in wide narrow; do
  right=$(value ruler_right $pic)
  width=$(value width $pic)
  [ "$right" -ge $((width - 60)) ] || fail "$pic window: no ruler label near the plot's end ($right)"
  [ "$right" -le $((width - 3)) ] || fail "$pic window: the last ruler label runs into the edge ($right of $width)"
done
# The long cue label of the index at 60 s stops before the line of 120 s:
# that index's number shows beside its line, nothing of the cue past it.
[ "$(value label_at_third narrow)" -gt 0 ] || fail "no label beside the line of the index at 120 s"
[ "$(value ink_past_third narrow)" = "0" ] || fail "the long cue label runs past the next index line"

# The hand-written document is not as a store writes it: Quit asks.
quit_without_storing
wait_exit
echo "ok"
