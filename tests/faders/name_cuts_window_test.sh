#!/usr/bin/env bash
# Names typed key by key past their cells: the track name on strip 1 and
# the mix name are cut between whole UTF-8 characters, the status line says
# so, and the stored files hold what the cells hold.
source "$(dirname "$0")/../support/window_lib.sh"

start_app
FADERS=$(show_aside f "Faders")

# 126 letters and an "é" (two bytes): one byte past the 127 of a name.
long_name="$(printf 'n%.0s' $(seq 126))é"
click_at "$FADERS" 190 186
type_text "$long_name"
keys_to "$FADERS" Tab
said=$(status_text)
[ "$said" = "The name of track 1 was longer than 127 characters and was cut" ] \
  || fail "status line after the track name: '$said'"

# The mix name: 140 letters, 13 past its 127.
long_mix="$(printf 'm%.0s' $(seq 140))"
click_at "$FADERS" 100 41
press_keys ctrl+a BackSpace
type_text "$long_mix"
keys_to "$FADERS" Tab
said=$(status_text)
[ "$said" = "The mix name was longer than 127 characters and was cut" ] \
  || fail "status line after the mix name: '$said'"

store_item 2
wait_file tracks.txt
first=$(head -1 "$WORK/tracks.txt")
[ "$first" = "1 $(printf 'n%.0s' $(seq 126)) +" ] || fail "tracks.txt line 1: '$first'"
store_item 1
wait_file faders.txt
first=$(head -1 "$WORK/faders.txt")
[ "$first" = "$(printf 'm%.0s' $(seq 127))" ] || fail "faders.txt line 1: '$first'"

keys_to "$CONTROL" "ctrl+q"
wait_exit
[ "$APP_STATUS" = "0" ] || fail "exit status $APP_STATUS"
echo "ok"
