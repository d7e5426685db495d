#!/usr/bin/env bash
# Runs scripts/deps --check over a tree and asserts its outcome.
#   depscheck.sh ROOT TREE pass
#   depscheck.sh ROOT TREE fail "LINE" ["LINE"...]   each LINE must be printed
# QUORVANE_DEPS_CHECK_WITHOUT in the environment drops packages from the list.
set -u
root="$1" tree="$2" want="$3"
shift 3
out="$("$root/scripts/deps" --check "$tree" 2>&1)"
rc=$?
printf '%s\n' "$out"
if [[ "$want" == pass ]]; then
  [[ $rc -eq 0 && -z "$out" ]] || { echo "FAIL: expected a clean check (exit $rc)"; exit 1; }
  exit 0
fi
[[ $rc -ne 0 ]] || { echo "FAIL: the check passed"; exit 1; }
for line in "$@"; do
  grep -qxF -- "$line" <<<"$out" || { echo "FAIL: missing line: $line"; exit 1; }
done
lines=$(grep -c . <<<"$out")
[[ $lines -eq $# ]] || { echo "FAIL: $lines lines printed, $# expected"; exit 1; }
