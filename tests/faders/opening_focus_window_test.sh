#!/usr/bin/env bash
# The Faders window opens with the keyboard on the time index, not in the
# mix name: Space pressed at its opening plays (as in every other window)
# and types no blank into the mix name; so does Space at its next opening.
# Digits typed at the opening go to the time index.
source "$(dirname "$0")/../support/window_lib.sh"

# A stand-in engine that notes its arguments and plays until it is stopped.
engine="$WORK/engine"
mkdir -p "$engine"
cat >"$engine/sonbus" <<SCRIPT
#!/bin/sh
echo "\$*" >> '$engine/runs.log'
trap 'exit 0' TERM
while :; do sleep 0.1; done
SCRIPT
chmod +x "$engine/sonbus"
export PATH="$engine:$PATH"
plays() { grep -c -- '--play' "$engine/runs.log" 2>/dev/null || true; }
wait_plays() {
  for _ in $(seq 100); do
    [ "$(plays)" -ge "$1" ] && return 0
    sleep 0.1
  done
  fail "Space at the opening did not play (plays: $(plays))"
}

printf 'Space Mix\nt\t0\t2\t0\nt\t0\t7\t0\nend\n' >"$WORK/faders.txt"
start_app

# Opened, given the keyboard by the desktop, Space: play.
keys_to "$CONTROL" "ctrl+f"
FADERS=$(wait_visible "Faders")
keys_to "$FADERS" space
wait_plays 1
keys_to "$FADERS" space  # stops it
keys_to "$CONTROL" "ctrl+shift+f"
wait_hidden "Faders"

# Opened again: Space plays again.
keys_to "$CONTROL" "ctrl+f"
FADERS=$(wait_visible "Faders")
keys_to "$FADERS" space
wait_plays 2
keys_to "$FADERS" space
keys_to "$CONTROL" "ctrl+shift+f"
wait_hidden "Faders"

# Opened once more: "2" and Return go to the time index, whose time (0:07)
# the next playback starts from.
keys_to "$CONTROL" "ctrl+f"
FADERS=$(wait_visible "Faders")
keys_to "$FADERS" End BackSpace BackSpace 2 Return space
wait_plays 3
tail -1 "$engine/runs.log" | grep -q -- '--from 7.000' || fail "played from: $(tail -1 "$engine/runs.log")"
keys_to "$FADERS" space

# The mix name is as it was: Store All writes it unchanged.
rm -f "$WORK/faders.txt"
keys_to "$CONTROL" "ctrl+s"
wait_file faders.txt
[ "$(head -1 "$WORK/faders.txt")" = "Space Mix" ] || fail "mix name now '$(head -1 "$WORK/faders.txt")'"

keys_to "$CONTROL" "ctrl+q"
wait_exit
[ "$APP_STATUS" = "0" ] || fail "exit status $APP_STATUS"
echo "ok"
