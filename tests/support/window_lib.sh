# Helpers for real-window tests: source it from a *_window_test.sh script,
# which ctest runs with the faderwerk binary as its first argument on the X
# display that the test command started.
set -euo pipefail

APP_BIN="${1:?path to faderwerk}"
APP_PID=""
if [ -z "${DISPLAY:-}" ]; then
  echo "no X display: skipped"
  exit 77
fi
WORK="$(mktemp -d /tmp/faderwerk-window-XXXXXX)"
# The recent folders of the program go here, not into the user's own
# configuration.
export XDG_CONFIG_HOME="$WORK/config"
# Recovery copies too.
export XDG_STATE_HOME="$WORK/state"
# And the overviews and loudness profiles of the mixes.
export XDG_CACHE_HOME="$WORK/cache"
# The control window's title: the project folder's name, then "Faderwerk"
# (alone while no folder is chosen); a pattern for wait_visible.
CONTROL_TITLE='(.* - )?Faderwerk'

cleanup() {
  if [ -n "$APP_PID" ] && kill -0 "$APP_PID" 2>/dev/null; then
    kill "$APP_PID" 2>/dev/null || true
    wait "$APP_PID" 2>/dev/null || true
  fi
  rm -rf "$WORK"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  if [ -f "$WORK/app.log" ]; then echo "--- program output:" >&2; cat "$WORK/app.log" >&2; fi
  exit 1
}

# Starts the program in the test's project folder and waits for the control
# window.
start_app() {
  cd "$WORK"
  "$APP_BIN" >"$WORK/app.log" 2>&1 &
  APP_PID=$!
  CONTROL=$(wait_visible "$CONTROL_TITLE")
}

# Prints the id of the visible window with exactly this title (a pattern),
# waiting up to 10 s for it.
wait_visible() {
  local title="$1" wid=""
  for _ in $(seq 100); do
    wid=$(xdotool search --onlyvisible --name "^${title}\$" 2>/dev/null | head -1 || true)
    if [ -n "$wid" ]; then echo "$wid"; return 0; fi
    sleep 0.1
  done
  fail "window '$title' was not shown"
}

# Succeeds when a window with exactly this title is visible now.
is_visible() {
  xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1
}

# Waits up to 5 s until the window with this title is no longer visible.
wait_hidden() {
  for _ in $(seq 50); do
    if ! is_visible "$1"; then return 0; fi
    sleep 0.1
  done
  fail "window '$1' is still shown"
}

# Gives the keyboard focus to a window and types keys into it.
keys_to() {
  local wid="$1"; shift
  xdotool windowfocus --sync "$wid" 2>/dev/null || xdotool windowfocus "$wid"
  sleep 0.1
  xdotool key --clearmodifiers --delay 60 "$@"
  sleep 0.2
}

# Presses keys where the keyboard focus is now, without giving a window
# the focus first: a field keeps its typing uncommitted, as when a person
# presses a shortcut straight after typing.
press_keys() {
  xdotool key --clearmodifiers --delay 60 "$@"
  sleep 0.2
}

# Clicks at window-relative coordinates.
click_at() {
  local wid="$1" x="$2" y="$3"
  xdotool mousemove --window "$wid" "$x" "$y"
  sleep 0.05
  xdotool click 1
  sleep 0.2
}

# Types text into the focused widget.
type_text() {
  xdotool type --delay 30 -- "$1"  # "--": text may start with "-"
  sleep 0.2
}

# Waits up to 10 s for a file to exist.
wait_file() {
  for _ in $(seq 100); do
    if [ -e "$WORK/$1" ]; then sleep 0.2; return 0; fi
    sleep 0.1
  done
  fail "file $1 was not written"
}

# The runs of a stand-in engine that adds a line to LOG each time it runs:
# engine_runs LOG prints how many; wait_engine_runs LOG N waits up to 10 s
# for N of them.
engine_runs() { if [ -f "$1" ]; then wc -l <"$1"; else echo 0; fi; }
wait_engine_runs() {
  for _ in $(seq 100); do
    [ "$(engine_runs "$1")" -ge "$2" ] && { sleep 0.3; return 0; }
    sleep 0.1
  done
  fail "the engine did not run $2 time(s) (ran $(engine_runs "$1"))"
}

# Waits for the program to end and sets APP_STATUS to its exit status.
# (Call it directly, not in $(...): only this shell can wait for the program.)
APP_STATUS=""
wait_exit() {
  for _ in $(seq 100); do
    if ! kill -0 "$APP_PID" 2>/dev/null; then
      APP_STATUS=0
      wait "$APP_PID" || APP_STATUS=$?
      APP_PID=""
      return 0
    fi
    sleep 0.1
  done
  fail "the program did not end"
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

# Prints the text of the control window's status line: selects it with a
# drag across the field, as a person would to copy it, and reads the X
# primary selection that the program then owns.
status_text() {
  # From before the first character to below the last line: all of it.
  xdotool mousemove --window "$CONTROL" 9 9 mousedown 1
  sleep 0.1
  local point
  for point in "100 15" "200 25" "300 35" "380 40" "386 46"; do
    # shellcheck disable=SC2086
    xdotool mousemove --window "$CONTROL" $point
    sleep 0.05
  done
  sleep 0.1
  xdotool mouseup 1
  sleep 0.3
  selection_text PRIMARY
}

# Picks item N (1-based) of a menu button whose top-left corner is at (BX,
# BY) in window WID with height BH; the menu pops up below the button with
# items about 21 pixels apart.
pick_menu_item() {
  local wid="$1" bx="$2" by="$3" bh="$4" n="$5"
  click_at "$wid" $((bx + 10)) $((by + bh / 2))
  sleep 0.3
  click_at "$wid" $((bx + 30)) $((by + bh + 10 + 21 * (n - 1)))
  sleep 0.3
}

# Items of the control window's menus: recall_item N / store_item N, 1-based
# ("Faders / Effects", "Track Names", "Preferences", "All").
recall_item() { pick_menu_item "$CONTROL" 295 80 20 "$1"; }
store_item() { pick_menu_item "$CONTROL" 295 110 20 "$1"; }

# Shows an editor window with its Ctrl shortcut, moves it beside the control
# window (so that clicks on either reach it) and prints its id.
show_aside() {
  local key="$1" title="$2" wid
  keys_to "$CONTROL" "ctrl+$key"
  wid=$(wait_visible "$title")
  xdotool windowmove --sync "$wid" 420 20 2>/dev/null || xdotool windowmove "$wid" 420 20
  sleep 0.3
  echo "$wid"
}

# Shows the Faders window beside the control window (its id in FADERS),
# opens the Timeline from it with Ctrl+T and moves the Timeline below them
# (its id in TIMELINE).
show_timeline() {
  FADERS=$(show_aside f "Faders")
  keys_to "$FADERS" "ctrl+t"
  TIMELINE=$(wait_visible "Timeline")
  xdotool windowmove --sync "$TIMELINE" 0 600 2>/dev/null || xdotool windowmove "$TIMELINE" 0 600
  sleep 0.3
}

# Quit with unstored changes: Ctrl+Q in the control window shows the
# question "Unstored changes"; answer_quit KEYS... gives it keys. Its focus
# starts on "Store All" (Return); Tab moves it to "Cancel", a second Tab to
# "Quit without storing"; space presses the focused button, Escape cancels.
answer_quit() {
  local wid
  keys_to "$CONTROL" "ctrl+q"
  wid=$(wait_visible "Unstored changes")
  keys_to "$wid" "$@"
}
quit_without_storing() { answer_quit Tab Tab space; }

# Prints the text of an X selection (PRIMARY, CLIPBOARD) as its owner
# gives it.
selection_text() {
  python3 - "$1" <<'PY' || fail "could not read the selection $1"
import ctypes, sys, time
x = ctypes.CDLL("libX11.so.6")
P, U, L, A = ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long, ctypes.c_ulong
x.XOpenDisplay.restype = P
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XDefaultRootWindow.restype = U
x.XDefaultRootWindow.argtypes = [P]
x.XCreateSimpleWindow.restype = U
x.XCreateSimpleWindow.argtypes = [P, U, ctypes.c_int, ctypes.c_int, ctypes.c_uint, ctypes.c_uint,
                                  ctypes.c_uint, U, U]
x.XInternAtom.restype = A
x.XInternAtom.argtypes = [P, ctypes.c_char_p, ctypes.c_int]
x.XConvertSelection.argtypes = [P, A, A, A, U, U]
x.XPending.argtypes = [P]
x.XNextEvent.argtypes = [P, P]
x.XGetWindowProperty.argtypes = [P, U, A, L, L, ctypes.c_int, A, ctypes.POINTER(A),
                                 ctypes.POINTER(ctypes.c_int), ctypes.POINTER(U),
                                 ctypes.POINTER(U), ctypes.POINTER(ctypes.c_void_p)]
x.XFree.argtypes = [P]
x.XCloseDisplay.argtypes = [P]

d = x.XOpenDisplay(None)
if not d:
    sys.exit(1)
w = x.XCreateSimpleWindow(d, x.XDefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0)
prop = x.XInternAtom(d, b"FADERWERK_TEST_SELECTION", 0)
x.XConvertSelection(d, x.XInternAtom(d, sys.argv[1].encode(), 0), x.XInternAtom(d, b"UTF8_STRING", 0),
                    prop, w, 0)
event = (ctypes.c_long * 24)()
deadline = time.time() + 5
while True:
    if x.XPending(d):
        x.XNextEvent(d, event)
        if ctypes.c_int.from_buffer(event).value == 31:  # SelectionNotify
            break
    elif time.time() > deadline:
        sys.exit(1)
    else:
        time.sleep(0.02)
kind, size, items, after = A(), ctypes.c_int(), U(), U()
data = ctypes.c_void_p()
if x.XGetWindowProperty(d, w, prop, 0, 1 << 20, 1, 0, ctypes.byref(kind), ctypes.byref(size),
                        ctypes.byref(items), ctypes.byref(after), ctypes.byref(data)) != 0:
    sys.exit(1)
text = ctypes.string_at(data, items.value) if data else b""
if data:
    x.XFree(data)
x.XCloseDisplay(d)
sys.stdout.write(text.decode("utf-8", "replace"))
PY
}
