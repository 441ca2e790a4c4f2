#!/usr/bin/env bash
# Times MD5File (ka_md5_file_bench) against md5sum on one 256 MiB file of random bytes, made in a
# temporary folder that is removed at the end. Both programs digest the file RUNS times (5 by
# default), taking turns, after one untimed run each that fills the page cache and checks that
# the two digests agree. Prints the median times and their ratio (below 1: MD5File is faster).
#
#   bench/md5_file_vs_md5sum.sh [path to ka_md5_file_bench]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
program=${1:-$root/build/release/bench/ka_md5_file_bench}
runs=${RUNS:-5}
size_mib=256

if [ ! -x "$program" ]; then
  echo "no program at $program: build the target ka_md5_file_bench, or name it as the first argument" >&2
  exit 1
fi

folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
file=$folder/data.bin
head -c $((size_mib * 1024 * 1024)) /dev/urandom >"$file"

ours=$("$program" "$file" | cut -d' ' -f1)
theirs=$(md5sum "$file" | cut -d' ' -f1)
if [ "$ours" != "$theirs" ]; then
  echo "digests differ: MD5File $ours, md5sum $theirs" >&2
  exit 1
fi

# Wall-clock nanoseconds one run of the command takes.
elapsed() {
  local start end
  start=$(date +%s%N)
  "$@" >/dev/null
  end=$(date +%s%N)
  echo $((end - start))
}

median() { printf '%s\n' "$@" | sort -n | sed -n "$((($# + 1) / 2))p"; }

ours_times=()
theirs_times=()
for ((i = 0; i < runs; i++)); do
  ours_times+=("$(elapsed "$program" "$file")")
  theirs_times+=("$(elapsed md5sum "$file")")
done
ours_median=$(median "${ours_times[@]}")
theirs_median=$(median "${theirs_times[@]}")

awk -v ours="$ours_median" -v theirs="$theirs_median" -v runs="$runs" -v mib="$size_mib" 'BEGIN {
  printf "file of %d MiB, median of %d runs\n", mib, runs
  printf "MD5File: %.1f ms (%.0f MiB/s)\n", ours / 1e6, mib / (ours / 1e9)
  printf "md5sum:  %.1f ms (%.0f MiB/s)\n", theirs / 1e6, mib / (theirs / 1e9)
  printf "MD5File / md5sum time: %.2f\n", ours / theirs
}'
