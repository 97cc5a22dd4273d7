#!/usr/bin/env bash
# Recall and Store through the control window's menus: a prepared faders.txt
# with a foreign line and text after its end line is recalled, then stored.
# The stored document must hold every recalled value, the foreign line, and
# nothing of what stood after the end line.
source "$(dirname "$0")/../support/window_lib.sh"
FIXTURES="$(cd "$(dirname "$0")/../fixtures/document" && pwd)"

cp "$FIXTURES/window_recall.in.txt" "$WORK/faders.txt"
start_app

# Opens a menu button of the control window and clicks its first item, just
# below the button.
choose_first_item() {
  local button_y="$1"
  click_at "$CONTROL" 336 "$((button_y + 10))"
  sleep 0.3
  click_at "$CONTROL" 330 "$((button_y + 32))"
  sleep 0.3
}

choose_first_item 80    # Recall > "Recall Faders / Effects"
before=$(stat -c %Y.%s "$WORK/faders.txt")
sleep 1.1               # so that a rewrite shows in the modification time
choose_first_item 110   # Store > "Store Faders / Effects"

for _ in $(seq 50); do
  [ "$(stat -c %Y.%s "$WORK/faders.txt")" != "$before" ] && break
  sleep 0.1
done
diff -u "$FIXTURES/window_store.out.txt" "$WORK/faders.txt" >&2 \
  || fail "the stored faders.txt differs from the expected document"
echo "ok"
