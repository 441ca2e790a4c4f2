#!/usr/bin/env bash
# The launcher at rest: the time from its start to the skin's first frame (goal <= 200 ms) and
# the share of one core it takes over 10 s with an unchanged skin (goal <= 1 %). It runs the demo
# game folder that scripts/run lays out (run that first) on a virtual screen of its own.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
demo=$root/build/demo/run/game
[ -x "$demo/game.exe" ] || { echo "bench: run scripts/run first (no $demo/game.exe)"; exit 1; }

if [ "${1:-}" != "--on-virtual-screen" ]; then
  exec xvfb-run -a -s '-screen 0 1024x768x24' "$0" --on-virtual-screen
fi

folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
cp -r "$demo"/. "$folder"/
rm -f "$folder/demo_status.txt"
cd "$folder"

ticks=$(getconf CLK_TCK)
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }

start=$(date +%s%N)
NO_AT_BRIDGE=1 ./game.exe > /dev/null 2>&1 &
launcher=$!
# The skin notes its first status from its first frame.
until [ -s demo_status.txt ]; do
  kill -0 "$launcher" 2>/dev/null || { echo "bench: game.exe ended before its first frame"; exit 1; }
  sleep 0.005
done
first=$(( ($(date +%s%N) - start) / 1000000 ))
echo "start to first frame: $first ms (goal <= 200 ms)"

sleep 1
before=$(cpu_ticks "$launcher")
sleep 10
after=$(cpu_ticks "$launcher")
awk -v t=$((after - before)) -v hz="$ticks" 'BEGIN { printf "idle CPU share over 10 s: %.2f %% of one core (goal <= 1 %%)\n", 100 * t / hz / 10 }'

window=$(xdotool search --name '^Update client$' | head -1 || true)
[ -n "$window" ] && xdotool windowfocus --sync "$window" key Escape || kill "$launcher"
wait "$launcher" || true
