#!/usr/bin/env bash
# The audio self-test switches: --selftest prints the report, --audiotest
# writes it with a byte-order mark and CRLF line ends; both exit 0 only when
# every check passed, and --audiotest exits 1 when its file cannot be written.
set -u
bin="$1"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
export SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}"

"$bin" --selftest >"$tmp/stdout" 2>"$tmp/stderr"
st=$?
lines=$(wc -l <"$tmp/stdout")
[ "$lines" -eq 30 ] || fail "--selftest printed $lines lines, want 30"
checks=$(head -n 29 "$tmp/stdout" | grep -c -E '^(\[OK\] |\[X\]  )[^：]+：')
[ "$checks" -eq 29 ] || { cat "$tmp/stdout" >&2; fail "only $checks well-formed check lines"; }
last=$(tail -n 1 "$tmp/stdout")
if [ "$last" = "全部通過" ]; then
    [ "$st" -eq 0 ] || fail "all passed but exit status $st"
else
    cat "$tmp/stdout" >&2
    fail "self-test did not pass (status $st, last line: $last)"
fi
# The terminal gets LF alone: no CR anywhere in the printed report.
[ "$(grep -c $'\r' "$tmp/stdout")" -eq 0 ] || fail "CR in the printed report"

"$bin" --audiotest "$tmp/report.txt" >/dev/null 2>&1
st=$?
[ "$st" -eq 0 ] || fail "--audiotest exit status $st"
[ "$(head -c 3 "$tmp/report.txt" | od -An -tx1 | tr -d ' \n')" = "efbbbf" ] || fail "no byte-order mark"
[ "$(tail -c 2 "$tmp/report.txt" | od -An -tx1 | tr -d ' \n')" = "0d0a" ] || fail "no final CR LF"
# Same report as on standard output, apart from the mark and the final line end.
{ printf '\xef\xbb\xbf'; sed 's/$/\r/' "$tmp/stdout"; } >"$tmp/expected"
# The device line may differ between two runs; compare everything else.
grep -v '音效卡' "$tmp/expected" >"$tmp/e2"
grep -v '音效卡' "$tmp/report.txt" >"$tmp/r2"
cmp -s "$tmp/e2" "$tmp/r2" || fail "file report differs from the printed one"

# An existing file is replaced, not appended to.
"$bin" --audiotest "$tmp/report.txt" >/dev/null 2>&1
[ "$(wc -c <"$tmp/report.txt")" -eq "$(wc -c <"$tmp/expected")" ] || fail "report file not replaced"

# A report that cannot be written is a failure.
"$bin" --audiotest "$tmp/no/such/folder/report.txt" >/dev/null 2>&1
st=$?
[ "$st" -eq 1 ] || fail "unwritable path gave status $st, want 1"
"$bin" --audiotest "" >/dev/null 2>&1
st=$?
[ "$st" -eq 1 ] || fail "empty path gave status $st, want 1"
echo "ok"
