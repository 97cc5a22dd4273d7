# Sourced by the scripts that need an X display of their own: starts Xvfb on
# a number it picks itself (-displayfd, so parallel runs never collide),
# exports DISPLAY and sets XVFB_PID; stop_own_xvfb ends it.
# -noreset: with no client connected (between two programs) the server
# would reset, and a program starting at that moment could not connect.
start_own_xvfb() {
  local display_file number
  display_file="$(mktemp)"
  Xvfb -displayfd 1 -screen 0 1280x1024x24 -nolisten tcp -noreset >"$display_file" 2>/dev/null &
  XVFB_PID=$!
  for _ in $(seq 100); do
    [ -s "$display_file" ] && break
    sleep 0.1
  done
  number="$(head -1 "$display_file" | tr -dc 0-9)"
  rm -f "$display_file"
  if [ -z "$number" ] || ! xdpyinfo -display ":$number" >/dev/null 2>&1; then
    echo "could not start Xvfb" >&2
    return 1
  fi
  export DISPLAY=":$number"
}

stop_own_xvfb() {
  if [ -n "${XVFB_PID:-}" ]; then
    kill "$XVFB_PID" 2>/dev/null || true
    wait "$XVFB_PID" 2>/dev/null || true
    XVFB_PID=""
  fi
}

# For scripts that run the editor by hand: a scratch folder WORK (prefix
# given, which also holds the editor's configuration), APP_PID for the program they start, Xvfb, and one clean-up on exit
# that ends the program and the display and removes the folder.
start_scratch_session() {
  WORK="$(mktemp -d "/tmp/$1-XXXXXX")"
  # The editor's list of recent folders stays in the scratch folder.
  export XDG_CONFIG_HOME="$WORK/config"
  export XDG_STATE_HOME="$WORK/state"
  APP_PID=""
  trap 'if [ -n "$APP_PID" ]; then kill "$APP_PID" 2>/dev/null || true; fi; stop_own_xvfb; rm -rf "$WORK"' EXIT
  start_own_xvfb
}
