#!/usr/bin/env bash
# The control window: only it is shown at start; the Ctrl and Ctrl+Shift
# shortcuts show and hide the six editor windows; Ctrl+Q ends with status 0.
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

# Quit while an editor window is open: ends at once with status 0.
keys_to "$CONTROL" "ctrl+f"
wait_visible "Faders" >/dev/null
keys_to "$CONTROL" "ctrl+q"
wait_exit
[ "$APP_STATUS" = "0" ] || fail "exit status $APP_STATUS"
echo "ok"
