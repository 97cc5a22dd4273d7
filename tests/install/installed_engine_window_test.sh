#!/usr/bin/env bash
# An installed copy: faderwerk (from a DESTDIR install of this build),
# started in a project folder elsewhere with Path empty, runs the sonbus
# installed beside it (a stand-in here), not one found on the search path;
# with Path set in the project's prefs.txt, Path wins.
source "$(dirname "$0")/../support/window_lib.sh"
build="${FADERWERK_BUILD:?the build folder}"

DESTDIR="$WORK/dest" cmake --install "$build" --prefix /usr/local >/dev/null ||
  fail "cmake --install failed"
bin="$WORK/dest/usr/local/bin"
[ -x "$bin/faderwerk" ] || fail "no installed faderwerk"

# Stand-ins: the installed engine, one on the search path, one in a folder
# that Path names. Each records where it ran.
stand_in() {
  cat >"$1/sonbus" <<EOF
#!/bin/sh
echo "\$(pwd)" >> '$WORK/$2.log'
echo 'progress: 100%'
exit 0
EOF
  chmod +x "$1/sonbus"
}
stand_in "$bin" installed
mkdir -p "$WORK/on-path" "$WORK/path-setting"
stand_in "$WORK/on-path" on-path
stand_in "$WORK/path-setting" path-setting
export PATH="$WORK/on-path:$PATH"

wait_log() {
  for _ in $(seq 100); do
    [ -s "$WORK/$1.log" ] && return 0
    sleep 0.1
  done
  fail "the $1 engine did not run"
}

# Path empty: the engine beside the installed program.
mkdir -p "$WORK/project"
cd "$WORK/project"
"$bin/faderwerk" >"$WORK/app.log" 2>&1 &
APP_PID=$!
CONTROL=$(wait_visible "$CONTROL_TITLE")
keys_to "$CONTROL" "ctrl+m"
wait_log installed
wait_hidden "Mixing"
keys_to "$CONTROL" "ctrl+q"
wait_exit
[ "$(cat "$WORK/installed.log")" = "$WORK/project" ] || fail "ran in $(cat "$WORK/installed.log")"
[ ! -e "$WORK/on-path.log" ] || fail "the engine on the search path ran"

# Path set (recalled from prefs.txt at start): Path wins.
printf 'path\t%s\nend\n' "$WORK/path-setting" >"$WORK/project/prefs.txt"
"$bin/faderwerk" "$WORK/project" >"$WORK/app.log" 2>&1 &
APP_PID=$!
CONTROL=$(wait_visible "$CONTROL_TITLE")
keys_to "$CONTROL" "ctrl+m"
wait_log path-setting
wait_hidden "Mixing"
keys_to "$CONTROL" "ctrl+q"
wait_exit
[ "$(wc -l <"$WORK/installed.log")" = 1 ] || fail "the installed engine ran again"
[ ! -e "$WORK/on-path.log" ] || fail "the engine on the search path ran"
echo "ok"
