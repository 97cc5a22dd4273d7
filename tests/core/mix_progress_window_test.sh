#!/usr/bin/env bash
# Mix with its progress window: with a slow stand-in engine on the search
# path, Ctrl+M shows the "Mixing" window; a second Ctrl+M starts no other
# engine; Escape, the Cancel button and the window manager's close each stop
# the engine with SIGTERM and take the window away; a mix that runs to its
# end passes the engine's lines on to standard output; the program still
# responds (Ctrl+Q ends it with status 0).
source "$(dirname "$0")/../support/window_lib.sh"

engine="$WORK/engine"
mkdir -p "$engine"
cat >"$engine/sonbus" <<SCRIPT
#!/bin/sh
echo "\$(pwd) \$#" >> '$engine/runs.log'
trap 'echo TERM >> "$engine/got.log"; exit 130' TERM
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

# Asks a window to close as a window manager does: the WM_DELETE_WINDOW
# message of the WM_PROTOCOLS client message (xdotool cannot send it).
close_window() {
  python3 - "$1" <<'PY' || fail "could not send WM_DELETE_WINDOW"
import ctypes, sys
x = ctypes.CDLL("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XInternAtom.restype = ctypes.c_ulong
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
x.XFlush.argtypes = [ctypes.c_void_p]
x.XCloseDisplay.argtypes = [ctypes.c_void_p]

class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                ("message_type", ctypes.c_ulong), ("format", ctypes.c_int),
                ("l", ctypes.c_long * 5), ("pad", ctypes.c_long * 14)]

d = x.XOpenDisplay(None)
if not d:
    sys.exit(1)
e = ClientMessage()
e.type = 33  # ClientMessage
e.window = int(sys.argv[1])
e.message_type = x.XInternAtom(d, b"WM_PROTOCOLS", 0)
e.format = 32
e.l[0] = x.XInternAtom(d, b"WM_DELETE_WINDOW", 0)
if not x.XSendEvent(d, e.window, 0, 0, ctypes.byref(e)):
    sys.exit(1)
x.XFlush(d)
x.XCloseDisplay(d)
PY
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
[ "$(sed -n 1p "$engine/runs.log")" = "$WORK 0" ] || fail "engine run: $(sed -n 1p "$engine/runs.log")"

keys_to "$CONTROL" "ctrl+q"
wait_exit
[ "$APP_STATUS" = "0" ] || fail "exit status $APP_STATUS"
echo "ok"
