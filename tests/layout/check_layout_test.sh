#!/usr/bin/env bash
# The layout check passes on the tree as it is and names each kind of breach
# in a small tree of its own: an upward include from the model, a circle
# between two rooms, the toolkit in a plain file, a widget pointer in a plain
# header, a plain file including a _ui.h header, the engine reaching a window
# or a _ui.h header, an upward include or a circle between the engine's
# rooms, an engine include naming no room, an engine file outside its rooms,
# the toolkit on the logic tests' link line.
set -uo pipefail
root="$1"
build="$2"
check="$root/scripts/check-layout"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

out=$("$check" --root "$root" --link-line "$build/tests/CMakeFiles/faderwerk_tests.dir/link.txt") ||
  fail "the tree itself: $out"

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# expect_breach NAME TEXT: sets up nothing; runs the check on $tmp/t and
# expects exit 1 with TEXT in its output.
expect_breach() {
  local name="$1" text="$2"
  shift 2
  local out status
  out=$("$check" --root "$tmp/t" "$@")
  status=$?
  [ "$status" -eq 1 ] || fail "$name: exit $status, expected 1 ($out)"
  grep -qF -- "$text" <<<"$out" || fail "$name: no \"$text\" in: $out"
}

fresh_tree() {
  rm -rf "$tmp/t"
  mkdir -p "$tmp/t/src/model" "$tmp/t/src/app" "$tmp/t/src/faders" "$tmp/t/src/history" \
    "$tmp/t/sonbus/src/dsp" "$tmp/t/sonbus/src/render" "$tmp/t/sonbus/src/tracks" \
    "$tmp/t/sonbus/src/project"
  echo '#include "model/model.h"' >"$tmp/t/src/app/app.cpp"
  echo '#pragma once' >"$tmp/t/src/model/model.h"
  printf '#include "dsp/dsp.h"\n#include "model/model.h"\n' >"$tmp/t/sonbus/src/render/render.cpp"
}

fresh_tree
# A _ui.h header of a tier-1 room is a window's: it may use the toolkit and
# the widgets, and a comment in a plain header may name a toolkit type.
mkdir -p "$tmp/t/src/timeline" "$tmp/t/src/widgets"
printf '#include <FL/Fl.H>\n#include "widgets/widgets_ui.h"\nextern Fl_Window* W;\n' \
  >"$tmp/t/src/timeline/timeline_ui.h"
printf '// The window (an Fl_Window) is in timeline_ui.h.\n' >"$tmp/t/src/timeline/timeline.h"
out=$("$check" --root "$tmp/t") || fail "a sound small tree: $out"

fresh_tree
echo '#include "app/app.h"' >"$tmp/t/src/model/model.cpp"
expect_breach "model includes app" "src/model/model.cpp:1: includes app/app.h, a room above it"

fresh_tree
echo '#include "history/history.h"' >"$tmp/t/src/faders/strips_ui.cpp"
echo '#include "faders/faders.h"' >"$tmp/t/src/history/history_ui.cpp"
expect_breach "faders and history" "rooms include each other in a circle"

fresh_tree
printf '#include <FL/Fl.H>\n' >"$tmp/t/src/history/history.cpp"
expect_breach "toolkit in a plain file" "src/history/history.cpp:1: includes the toolkit"

fresh_tree
printf '#pragma once\nclass Fl_Button;\nextern Fl_Button* UndoButton;\n' >"$tmp/t/src/history/history.h"
expect_breach "widget pointer in a plain header" \
  "src/history/history.h:2: names the toolkit type Fl_Button but is not a _ui.h header"

fresh_tree
echo '#include "history/history_ui.h"' >"$tmp/t/src/history/history.cpp"
expect_breach "plain file includes a _ui.h header" \
  "src/history/history.cpp:1: includes history/history_ui.h but is not a _ui file"

fresh_tree
echo '#include "settings/settings_ui.h"' >"$tmp/t/sonbus/src/project/project.cpp"
expect_breach "engine includes a _ui.h header" \
  "sonbus/src/project/project.cpp:1: the engine includes settings/settings_ui.h"

fresh_tree
echo '#include "faders/faders.h"' >"$tmp/t/sonbus/src/render/render.cpp"
expect_breach "engine includes a window" \
  "sonbus/src/render/render.cpp:1: the engine includes faders/faders.h"

fresh_tree
printf '#pragma once\n#include "render/render.h"\n' >"$tmp/t/sonbus/src/dsp/dsp.h"
expect_breach "dsp includes the render" "sonbus/src/dsp/dsp.h:2: includes render/render.h, a room above it"

fresh_tree
echo '#include "../render/render.h"' >"$tmp/t/sonbus/src/dsp/dsp.cpp"
expect_breach "dsp includes the render by a relative path" \
  "sonbus/src/dsp/dsp.cpp:1: includes ../render/render.h, which names no room"

fresh_tree
echo '#include "project/checks.h"' >"$tmp/t/sonbus/src/tracks/track.cpp"
echo '#include "tracks/track.h"' >"$tmp/t/sonbus/src/project/checks.cpp"
expect_breach "tracks and project" "the engine's rooms include each other in a circle"

fresh_tree
echo '#include "dsp/dsp.h"' >"$tmp/t/sonbus/src/mixer.cpp"
expect_breach "engine file outside its rooms" "sonbus/src/mixer.cpp: a file outside the engine's rooms"

fresh_tree
mkdir -p "$tmp/t/sonbus/src/extras"
echo '#include "dsp/dsp.h"' >"$tmp/t/sonbus/src/extras/extra.cpp"
expect_breach "an engine room not in the layout" "sonbus/src/extras/: a room the engine's layout does not know"

fresh_tree
echo 'c++ -o faderwerk_tests a.o libfaderwerk_logic.a /usr/lib/x86_64-linux-gnu/libfltk.so' >"$tmp/link.txt"
expect_breach "toolkit linked" "the logic tests link the toolkit" --link-line "$tmp/link.txt"

[ "$failures" -eq 0 ] && echo "layout check: all cases passed"
exit $((failures > 0))
