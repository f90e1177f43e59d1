#!/usr/bin/env bash
# Prints the benchmark table: the header once, then the rows of every
# executable listed in <build-dir>/bench/table-benches.txt (see
# bench/CMakeLists.txt), then the machine it ran on.
#   bench/run-table.sh build-bench
set -euo pipefail

BUILD_DIR=${1:?usage: run-table.sh <build-dir>}
LIST="$BUILD_DIR/bench/table-benches.txt"
[ -f "$LIST" ] || { echo "no list of table benchmarks at $LIST" >&2; exit 1; }

# Benchmarks that draw windows do it offscreen.
export QT_QPA_PLATFORM=offscreen

echo "| case | ours | baseline | ratio | target |"
echo "|---|---|---|---|---|"
while IFS= read -r executable; do
    [ -n "$executable" ] || continue
    # Only table rows pass; notes and progress go to the terminal's error stream.
    nice -n 5 "$executable" | grep '^| ' || echo "| $(basename "$executable") failed | | | | |"
done <"$LIST"

echo
echo "Machine: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), $(nproc) cores," \
    "$(awk '/MemTotal/ {printf "%.0f GB", $2 / 1048576}' /proc/meminfo) RAM, load average" \
    "$(cut -d' ' -f1-3 /proc/loadavg); $(date -u '+%Y-%m-%d %H:%M UTC')"
