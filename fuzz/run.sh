#!/usr/bin/env bash
# Runs the fuzz targets of a libFuzzer build, JOBS at a time, each for
# SECONDS from the checked-in corpus plus what earlier runs found (kept in
# BUILD/fuzz-work/corpus/NAME). A crash, leak, hang (10 s) or undefined
# behaviour is a finding: its input is kept and a command to replay it is
# printed. Exits 1 when any target had a finding.
# Usage: fuzz/run.sh BUILD SECONDS JOBS [NAME...]   (default: every target)
set -uo pipefail
[ $# -ge 3 ] || { echo "usage: $0 BUILD SECONDS JOBS [NAME...]" >&2; exit 2; }
build=$(cd "$1" && pwd) || exit 2
seconds=$2
jobs=$3
shift 3
src=$(cd "$(dirname "$0")" && pwd)
names=("$@")
if [ ${#names[@]} -eq 0 ]; then
  for t in "$src"/targets/*.cpp; do names+=("$(basename "$t" .cpp)"); done
fi
work=$build/fuzz-work
mkdir -p "$work/findings"

run_one() {
  local name=$1 log=$work/$1.log
  local bin=$build/fuzz_$name
  [ -x "$bin" ] || { echo "$name: no such fuzz target ($bin)"; echo fail > "$work/$name.result"; return; }
  mkdir -p "$work/corpus/$name"
  local args=(-max_total_time="$seconds" -timeout=10 -print_final_stats=1
              -artifact_prefix="$work/findings/$name-")
  [ -f "$src/dict/$name.dict" ] && args+=(-dict="$src/dict/$name.dict")
  "$bin" "${args[@]}" "$work/corpus/$name" "$src/corpus/$name" > "$log" 2>&1
  local rc=$?
  local runs
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  if [ $rc -eq 0 ]; then
    echo "$name: clean, ${runs:-0} runs in ${seconds}s"
    echo pass > "$work/$name.result"
    return
  fi
  local input
  input=$(sed -n 's/.*Test unit written to \(.*\)$/\1/p' "$log" | tail -1)
  echo "$name: FINDING (exit $rc); the report is in $log:"
  grep -E '^(==[0-9]+==ERROR|SUMMARY|.*runtime error|ALARM|==[0-9]+== ERROR)' "$log" | head -5 | sed 's/^/    /'
  [ -n "$input" ] && echo "    replay: $bin $input"
  echo fail > "$work/$name.result"
}
export -f run_one
export build src work seconds

rm -f "$work"/*.result
printf '%s\n' "${names[@]}" | xargs -P "$jobs" -I{} bash -c 'run_one {}'

passed=0
failed=0
for name in "${names[@]}"; do
  if [ "$(cat "$work/$name.result" 2>/dev/null)" = pass ]; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
  fi
done
echo "fuzz: $passed passed, $failed failed"
[ $failed -eq 0 ]
