#!/usr/bin/env bash
# Mix with its progress window: with a slow stand-in engine on the search
# path, Ctrl+M shows the "Mixing" window; a second Ctrl+M starts no other
# engine; Escape, the Cancel button and the window manager's close each stop
# the engine with SIGTERM and take the window away; a mix that runs to its
# end passes the engine's lines on to standard output; a failing engine's
# error lines reach standard error; the program still responds (Ctrl+Q ends
# it with status 0); passing the lines on to an output whose reader has gone
# does not end the program.
source "$(dirname "$0")/../support/window_lib.sh"

engine="$WORK/engine"
mkdir -p "$engine"
cat >"$engine/sonbus" <<SCRIPT
#!/bin/sh
echo "\$(pwd) \$#" >> '$engine/runs.log'
trap 'echo TERM >> "$engine/got.log"; exit 130' TERM
if [ -e '$engine/fail' ]; then
  echo "sonbus: cannot read track 3 \"kick.wav\": No such file or directory" >&2
  exit 1
fi
if [ -e '$engine/fast' ]; then
  for p in 0 50 100; do echo "progress: \$p%"; done
  echo "stand-in summary"
  exit 0
fi
i=0
while [ \$i -lt 600 ]; do
  echo "progress: \$((i / 6))%"
  sleep 0.1
  i=\$((i + 1))
done
exit 0
SCRIPT
chmod +x "$engine/sonbus"
export PATH="$engine:$PATH"

count() { if [ -f "$1" ]; then wc -l <"$1"; else echo 0; fi; }
wait_count() {
  local file="$1" n="$2"
  for _ in $(seq 100); do
    [ "$(count "$file")" -ge "$n" ] && return 0
    sleep 0.1
  done
  fail "$(basename "$file") did not reach $n line(s)"
}

start_app

# Escape stops the engine; a second Ctrl+M while it runs starts no other.
keys_to "$CONTROL" "ctrl+m"
MIXING=$(wait_visible "Mixing")
wait_count "$engine/runs.log" 1
keys_to "$CONTROL" "ctrl+m"
sleep 0.5
[ "$(count "$engine/runs.log")" = 1 ] || fail "a second engine was started"
is_visible "Mixing" || fail "the progress window went away"
keys_to "$MIXING" "Escape"
wait_count "$engine/got.log" 1
wait_hidden "Mixing"

# The Cancel button.
keys_to "$CONTROL" "ctrl+m"
MIXING=$(wait_visible "Mixing")
wait_count "$engine/runs.log" 2
click_at "$MIXING" 150 72
wait_count "$engine/got.log" 2
wait_hidden "Mixing"

# The window manager's close.
keys_to "$CONTROL" "ctrl+m"
MIXING=$(wait_visible "Mixing")
wait_count "$engine/runs.log" 3
close_window "$MIXING"
wait_count "$engine/got.log" 3
wait_hidden "Mixing"
[ "$(count "$engine/got.log")" = 3 ] || fail "the engine got SIGTERM $(count "$engine/got.log") times"

# A mix that runs to its end; its lines reach the program's standard output.
touch "$engine/fast"
keys_to "$CONTROL" "ctrl+m"
wait_count "$engine/runs.log" 4
for _ in $(seq 50); do
  grep -qx "stand-in summary" "$WORK/app.log" && break
  sleep 0.1
done
grep -qx "stand-in summary" "$WORK/app.log" || fail "the engine's output was not passed on"
grep -qx "progress: 100%" "$WORK/app.log" || fail "the progress lines were not passed on"
wait_hidden "Mixing"
[ "$(count "$engine/got.log")" = 3 ] || fail "a finished mix was stopped"
[ "$(sed -n 1p "$engine/runs.log")" = "$WORK 3" ] || fail "engine run: $(sed -n 1p "$engine/runs.log")"

# A failing engine: its error line is passed on to standard error.
touch "$engine/fail"
keys_to "$CONTROL" "ctrl+m"
wait_count "$engine/runs.log" 5
for _ in $(seq 50); do
  grep -q 'cannot read track 3' "$WORK/app.log" && break
  sleep 0.1
done
grep -qx 'sonbus: cannot read track 3 "kick.wav": No such file or directory' "$WORK/app.log" ||
  fail "the engine's error line was not passed on"
wait_hidden "Mixing"

keys_to "$CONTROL" "ctrl+q"
wait_exit
[ "$APP_STATUS" = "0" ] || fail "exit status $APP_STATUS"

# Standard output and error into a pipe that nobody reads any more.
rm "$engine/fail"
"$APP_BIN" > >(exit 0) 2>&1 &
APP_PID=$!
CONTROL=$(wait_visible "$CONTROL_TITLE")
sleep 0.3
keys_to "$CONTROL" "ctrl+m"
wait_count "$engine/runs.log" 6
sleep 1
kill -0 "$APP_PID" 2>/dev/null || fail "passing the engine's lines on ended the program"
keys_to "$CONTROL" "ctrl+q"
wait_exit
[ "$APP_STATUS" = "0" ] || fail "exit status $APP_STATUS with a gone reader"
echo "ok"
