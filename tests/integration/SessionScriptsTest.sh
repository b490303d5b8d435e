#!/usr/bin/env bash
# The scripts that drive the real program as a user would (make bench, make
# screenshots and make soak share scripts/session.sh), run with an empty
# home, no XDG folders set and a scratch folder as the current one: they
# write into neither, and File > Save passes only when the book was saved.
#
#   SessionScriptsTest.sh BUILD
set -euo pipefail
build=$(cd "$1" && pwd)
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/home" "$work/here"
fail() {
  echo "FAIL: $*"
  sed 's/^/  | /' "$work/out" 2>/dev/null || true
  exit 1
}
# VAR=VALUE... COMMAND... run as that user; the output in $work/out.
as_user() {
  (cd "$work/here" &&
    env -u XDG_CONFIG_HOME -u XDG_CACHE_HOME -u XDG_DATA_HOME -u XDG_STATE_HOME -u XDG_RUNTIME_DIR \
      HOME="$work/home" "$@") >"$work/out" 2>&1
}

# The log window opened, as bench-devices.sh opens it for every library.
as_user BENCH_LOG=1 bash "$root/scripts/bench-device.sh" "$build" TIRA5 1 || fail "bench-device.sh failed"
grep -q 'the log window open' "$work/out" || fail "no figures from bench-device.sh"

# File > Save through the file dialog, which keeps its state in the user's
# folders; a book the program refuses fails the script.
cp "$root/tests/fixtures/workbooks/LibreOfficeMade.xlsx" "$work/book.xlsx"
as_user bash "$root/scripts/bench-save.sh" "$work/book.xlsx" "$build" MOLT2old || fail "bench-save.sh failed"
printf 'not a workbook' >"$work/text.xlsx"
if as_user bash "$root/scripts/bench-save.sh" "$work/text.xlsx" "$build" MOLT2old; then
  fail "bench-save.sh passed a refused save"
fi
grep -q '^bench-save: the save said: box 1 ' "$work/out" || fail "bench-save.sh did not say why it failed"

[ -z "$(ls -A "$work/home")" ] || fail "written to the home folder: $(cd "$work/home" && find . -mindepth 1 | head)"
[ -z "$(ls -A "$work/here")" ] || fail "written to the current folder: $(cd "$work/here" && find . -mindepth 1 | head)"
echo PASS
