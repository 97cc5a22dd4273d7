#!/usr/bin/env bash
# The mix is on the disk before its name points at it, and its name too:
# traced with strace, each output's temporary is synced (fsync of the
# descriptor it was created on) before it is renamed to the output, and the
# folder is opened and synced after that rename. Checked for a mix alone and
# for a mix with a stem, each over an earlier file.
#   durable_output_test.sh SONBUS
set -euo pipefail
sonbus="${1:?usage: durable_output_test.sh SONBUS}"
fail() { echo "FAIL: $*" >&2; exit 1; }
for tool in strace python3; do
  command -v $tool >/dev/null || { echo "SKIP: $tool is missing (scripts/setup.sh installs it)"; exit 77; }
done
strace -qq -o /dev/null true 2>/dev/null || { echo "SKIP: strace may not trace here"; exit 77; }
# LeakSanitizer cannot run under a tracer: in the sanitizer build the traced
# engine keeps its other checks and leaves the leak check to the other tests.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
work="$(mktemp -d /tmp/sonbus-durable-XXXXXX)"
trap 'rm -rf "$work"' EXIT
cd "$work"

python3 - <<'EOF'
import struct, wave
with wave.open("a.wav", "wb") as w:
    w.setnchannels(1); w.setsampwidth(2); w.setframerate(8000)
    w.writeframes(b"".join(struct.pack("<h", (i * 37) % 8000 - 4000) for i in range(8000)))
EOF
printf 'out\n\nend\n' >faders.txt
printf '1 a.wav +\nend\n' >tracks.txt
printf 'tail\t0\noutbits\t16\ndither\t0\nend\n' >prefs.txt

# check TRACE OUTPUT...: for each output, the fsync of its temporary's
# descriptor comes before the rename to it, and an fsync of a descriptor
# on the folder after.
check() {
  python3 - "$@" <<'EOF'
import re, sys
trace, outputs = sys.argv[1], sys.argv[2:]
calls = []  # (pid, call, args, result)
for line in open(trace):
    m = re.match(r'(\d+)\s+(\w+)\((.*)\)\s+=\s+(-?\d+)', line)
    if m:
        calls.append((m.group(1), m.group(2), m.group(3), int(m.group(4))))
def opened(i):
    pid, call, args, result = calls[i]
    m = re.match(r'(?:AT_FDCWD|\d+), "((?:[^"\\]|\\.)*)", (\S+)', args)
    return (m.group(1), m.group(2), pid, result) if call == "openat" and m and result >= 0 else None
for out in outputs:
    renames = [i for i, c in enumerate(calls)
               if c[1] in ("rename", "renameat", "renameat2") and c[3] == 0
               and re.search(r'"((?:[^"\\]|\\.)*)", (?:AT_FDCWD, )?"' + re.escape(out) + '"', c[2])]
    if len(renames) != 1:
        sys.exit(f"{out}: {len(renames)} renames to it")
    r = renames[0]
    temp = re.match(r'(?:AT_FDCWD, )?"((?:[^"\\]|\\.)*)"', calls[r][2]).group(1)
    made = [i for i in range(r) if opened(i) and opened(i)[0] == temp]
    if not made:
        sys.exit(f"{out}: its temporary {temp} was not seen created")
    fd = str(opened(made[-1])[3])
    if not any(calls[i][1] in ("fsync", "fdatasync") and calls[i][2] == fd
               for i in range(made[-1], r)):
        sys.exit(f"{out}: {temp} (fd {fd}) not synced before its rename")
    folders = {str(opened(i)[3]): i for i in range(r, len(calls))
               if opened(i) and "O_DIRECTORY" in opened(i)[1] and opened(i)[0] in (".", "./")}
    if not any(calls[i][1] == "fsync" and calls[i][2] in folders and i > folders[calls[i][2]]
               for i in range(r, len(calls))):
        sys.exit(f"{out}: the folder was not synced after the rename")
    print(f"{out}: synced as {temp} (fd {fd}), renamed, folder synced")
EOF
}

for round in 1 2; do  # the second over the first's files
  strace -f -qq -s 4096 -o trace -e trace=openat,fsync,fdatasync,rename,renameat,renameat2 \
    "$sonbus" -q >run.out 2>&1 || fail "the mix: $(cat run.out)"
  check trace out.wav || fail "the mix, round $round"
  strace -f -qq -s 4096 -o trace -e trace=openat,fsync,fdatasync,rename,renameat,renameat2 \
    "$sonbus" -q --stems >run.out 2>&1 || fail "the mix with stems: $(cat run.out)"
  check trace out.wav "out - direct.wav" || fail "the mix with stems, round $round"
done
leftovers="$(find . -maxdepth 1 -name '.*' ! -name . | wc -l)"
[ "$leftovers" -eq 0 ] || fail "hidden files left: $(ls -A)"
echo "PASS"
