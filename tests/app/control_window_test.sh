#!/usr/bin/env bash
# The control window: only it is shown at start; the Ctrl and Ctrl+Shift
# shortcuts show and hide the six editor windows; Escape does nothing there,
# with or without an editor window shown, and hides an editor window it is
# typed in; Ctrl+Q, and closing the control window through the window
# manager, end with status 0.
source "$(dirname "$0")/../support/window_lib.sh"

start_app
for title in "Faders" "Effects" "Reverb" "Submix Matrix" "VCA Matrix" "Preferences"; do
  if is_visible "$title"; then fail "$title is shown at start"; fi
done

check_pair() {
  local key="$1" title="$2"
  keys_to "$CONTROL" "ctrl+$key"
  wait_visible "$title" >/dev/null
  keys_to "$CONTROL" "ctrl+shift+$key"
  wait_hidden "$title"
}
check_pair f "Faders"
check_pair e "Effects"
check_pair r "Reverb"
check_pair g "Submix Matrix"
check_pair v "VCA Matrix"
check_pair p "Preferences"

# Escape in the control window, first alone, then with Faders shown.
keys_to "$CONTROL" "Escape"
sleep 0.5
kill -0 "$APP_PID" 2>/dev/null || fail "Escape in the control window ended the program"
is_visible "$CONTROL_TITLE" || fail "Escape hid the control window"
keys_to "$CONTROL" "ctrl+f"
FADERS=$(wait_visible "Faders")
keys_to "$CONTROL" "Escape"
sleep 0.5
kill -0 "$APP_PID" 2>/dev/null || fail "Escape in the control window ended the program"
is_visible "$CONTROL_TITLE" || fail "Escape hid the control window with Faders shown"
is_visible "Faders" || fail "Escape in the control window hid Faders"
# In an editor window Escape hides that window, as before.
keys_to "$FADERS" "Escape"
wait_hidden "Faders"
is_visible "$CONTROL_TITLE" || fail "the control window went with Faders"
keys_to "$CONTROL" "ctrl+f"
wait_visible "Faders" >/dev/null
keys_to "$CONTROL" "ctrl+shift+f"
wait_hidden "Faders"

# Quit while an editor window is open: ends at once with status 0.
keys_to "$CONTROL" "ctrl+f"
wait_visible "Faders" >/dev/null
keys_to "$CONTROL" "ctrl+q"
wait_exit
[ "$APP_STATUS" = "0" ] || fail "exit status $APP_STATUS"

# Closing the control window through the window manager quits as Quit does,
# also with an editor window shown.
start_app
keys_to "$CONTROL" "ctrl+e"
wait_visible "Effects" >/dev/null
close_window "$CONTROL"
wait_exit
[ "$APP_STATUS" = "0" ] || fail "exit status $APP_STATUS after closing the control window"
echo "ok"
