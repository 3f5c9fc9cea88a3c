#!/usr/bin/env bash
# Benchmarks of the single-action programs (measurements, not tests):
#   1. whole-process time of light_up against the simulated viewer, next to
#      /bin/true as the floor of starting any process; target: at most 2x.
#      The two are measured in alternating rounds so that a busy machine
#      weighs on both alike.
#   2. wall time of step_ahead, which holds a 600 ms motor pulse; target:
#      at most 605 ms.
#
#   scripts/bench-companions.sh [BUILD-DIR]    (default build-companions-bench, RelWithDebInfo)
#
# Environment: ROUNDS (default 5), RUNS per round (default 300).
# Needs hyperfine and python3. Exits non-zero when a target is missed.

set -euo pipefail

source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$source_dir/build-companions-bench}
rounds=${ROUNDS:-5}
runs=${RUNS:-300}

cmake -S "$source_dir" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVELMORA_CONSOLE=OFF -DVELMORA_TESTS=OFF >/dev/null
cmake --build "$build" --target light_up step_ahead viewer_sim >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export VELMORA_PORT="sim:$work/viewer"
"$build/tools/viewer_sim" reset --slides 10 --slide 0

echo "== light_up vs /bin/true: $rounds alternating rounds of $runs runs each"
for ((round = 1; round <= rounds; ++round)); do
    hyperfine -N --warmup 20 --runs "$runs" --style none \
        --export-json "$work/round$round.json" \
        "$build/companions/light_up" /bin/true >/dev/null
done

python3 - "$work" "$rounds" <<'EOF'
import json, statistics, sys
work, rounds = sys.argv[1], int(sys.argv[2])
ratios = []
for r in range(1, rounds + 1):
    results = json.load(open(f"{work}/round{r}.json"))["results"]
    light_up, true = (results[0]["median"], results[1]["median"])
    ratios.append(light_up / true)
    print(f"round {r}: light_up {light_up * 1e3:.3f} ms, /bin/true {true * 1e3:.3f} ms, ratio {light_up / true:.2f}")
ratio = statistics.median(ratios)
print(f"median ratio light_up / true: {ratio:.2f} (target <= 2.00)")
open(f"{work}/ratio", "w").write(f"{ratio}\n")
EOF

echo
echo "== step_ahead wall time"
"$build/tools/viewer_sim" reset --slides 10 --slide 0
hyperfine -N --warmup 2 --runs 20 --style none --export-json "$work/step.json" \
    "$build/companions/step_ahead" >/dev/null
python3 - "$work" <<'EOF'
import json, sys
work = sys.argv[1]
result = json.load(open(f"{work}/step.json"))["results"][0]
print(f"step_ahead: mean {result['mean'] * 1e3:.1f} ms, max {result['max'] * 1e3:.1f} ms, "
      f"min {result['min'] * 1e3:.1f} ms (target mean <= 605 ms)")
open(f"{work}/step", "w").write(f"{result['mean']}\n")
EOF

ratio=$(cat "$work/ratio")
step=$(cat "$work/step")
verdict=0
python3 -c "import sys; sys.exit(0 if $ratio <= 2.0 else 1)" || { echo "light_up misses its target"; verdict=1; }
python3 -c "import sys; sys.exit(0 if $step <= 0.605 else 1)" || { echo "step_ahead misses its target"; verdict=1; }
exit $verdict
