#!/usr/bin/env bash
# run-under-wine.sh runs a program once more only when it failed without any
# output; a failure that printed anything, and a success, run once.
#   run-under-wine-test.sh RUN_UNDER_WINE
set -euo pipefail
runner=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
    echo "FAILED: $*" >&2
    exit 1
}
# A program that counts its runs in $work/runs and behaves as told.
cat >"$work/program.sh" <<'PROGRAM'
#!/usr/bin/env bash
echo run >>"$(dirname "$0")/runs"
case "$1" in
    silent-once) [ "$(wc -l <"$(dirname "$0")/runs")" -gt 1 ] || exit 5; echo passed ;;
    silent) exit 5 ;;
    says) echo "[  FAILED  ] a test"; exit 1 ;;
    whispers) echo "a crash" >&2; exit 3 ;;
    passes) echo passed ;;
esac
PROGRAM
chmod +x "$work/program.sh"
# case, expected status, expected runs
while read -r case status runs; do
    rm -f "$work/runs"
    set +e
    "$runner" "$work/program.sh" "$case" >"$work/out" 2>&1
    got=$?
    set -e
    [ "$got" -eq "$status" ] || fail "$case: status $got, expected $status"
    [ "$(wc -l <"$work/runs")" -eq "$runs" ] || fail "$case: $(wc -l <"$work/runs") runs, expected $runs"
    if [ "$runs" -eq 2 ]; then
        grep -q "ended at its start with status 5 and no output; running it once more" "$work/out" ||
            fail "$case: no line said why it ran again"
    fi
done <<'CASES'
silent-once 0 2
silent 5 2
says 1 1
whispers 3 1
passes 0 1
CASES
echo "Only a silent failure ran again, once"
