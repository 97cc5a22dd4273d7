#!/usr/bin/env bash
# Every source file is formatted with the committed .clang-format, and no
# function of the program or the engine is longer than 80 lines; both
# checks name a planted breach in a small tree of their own.
set -uo pipefail
root="$1"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

command -v clang-format >/dev/null || { echo "FAIL: clang-format is not installed"; exit 1; }

unformatted=()
while IFS= read -r -d '' f; do
  clang-format --style=file:"$root/.clang-format" "$f" | cmp -s - "$f" || unformatted+=("${f#"$root"/}")
done < <(find "$root/src" "$root/sonbus" "$root/tests" "$root/bench" "$root/fuzz" \
  \( -name '*.cpp' -o -name '*.h' \) -print0)
[ ${#unformatted[@]} -eq 0 ] ||
  fail "not formatted with .clang-format (clang-format -i them): ${unformatted[*]}"

out=$("$root/scripts/check-functions" --root "$root") || fail "the tree itself: $out"

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/src/model" "$tmp/sonbus/src/render"
{
  echo 'namespace {'
  echo 'const int kTable[] = {'
  for i in $(seq 1 100); do echo "  $i,"; done
  echo '};'
  echo '}  // namespace'
  echo 'int Short(int a) { return a; }'
  echo 'int Long(int a) {'
  for i in $(seq 1 80); do echo "  a += $i;  // a { brace in a comment"; done
  echo '  return a;'
  echo '}'
} >"$tmp/sonbus/src/render/long.cpp"
out=$("$root/scripts/check-functions" --root "$tmp")
status=$?
[ "$status" -eq 1 ] || fail "a long function: exit $status ($out)"
grep -qF "sonbus/src/render/long.cpp:106: Long is 83 lines" <<<"$out" || fail "a long function not named: $out"
grep -q "kTable\|Short" <<<"$out" && fail "a table or a short function named: $out"

printf 'int  f( ) {return 1;}\n' >"$tmp/src/model/bad.cpp"
clang-format --style=file:"$root/.clang-format" "$tmp/src/model/bad.cpp" | cmp -s - "$tmp/src/model/bad.cpp" &&
  fail "clang-format took an unformatted line for formatted"

[ "$failures" -eq 0 ] && echo "format and function length: every check passed"
[ "$failures" -eq 0 ]
