#!/usr/bin/env bash
# Runs every fuzz target (or the ones named) for SECONDS each on a fresh seed corpus in a scratch
# folder, JOBS targets at a time, and prints one line per target. When a target fails, the
# scratch folder (its log and crash inputs) is kept and its path printed; otherwise it is removed.
# Inputs may grow to MAX_LEN bytes (default 1.3 MB: deep nesting needs room, and libFuzzer's own
# default of 4 KB cannot nest past a couple of thousand levels). BIN is the folder of the
# programs (default build-fuzz/fuzz).
#   fuzz/run.sh [-t SECONDS] [-j JOBS] [-l MAX_LEN] [-b BIN] [target ...]
set -u
here=$(cd "$(dirname "$0")" && pwd)
bin="$here/../build-fuzz/fuzz"
seconds=60
jobs=1
max_len=1300000
while getopts "t:j:l:b:" opt; do
  case $opt in
    t) seconds=$OPTARG ;;
    j) jobs=$OPTARG ;;
    l) max_len=$OPTARG ;;
    b) bin=$OPTARG ;;
    *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=($(cd "$bin" && ls))

work=$(mktemp -d "${TMPDIR:-/tmp}/passchain-fuzz-run-XXXXXX")
python3 "$here/make_seeds.py" "$work/seeds" || exit 1

run_one() {
  local t=$1 dict=""
  mkdir -p "$work/corpus/$t" "$work/crashes/$t" "$work/seeds/$t"
  [ "$t" != command_line_fuzz ] && dict="-dict=$here/json.dict"
  "$bin/$t" -max_total_time="$seconds" -max_len="$max_len" -timeout=10 -rss_limit_mb=2048 $dict \
    -artifact_prefix="$work/crashes/$t/" "$work/corpus/$t" "$work/seeds/$t" >"$work/$t.log" 2>&1
  echo $? >"$work/$t.rc"
}

running=0
for t in "${targets[@]}"; do
  run_one "$t" &
  running=$((running + 1))
  if [ $running -ge "$jobs" ]; then wait -n; running=$((running - 1)); fi
done
wait

failed=0
for t in "${targets[@]}"; do
  runs=$(grep -o 'Done [0-9]* runs' "$work/$t.log" | tail -1)
  cov=$(grep -o 'cov: [0-9]*' "$work/$t.log" | tail -1)
  if [ "$(cat "$work/$t.rc")" != 0 ] || [ -n "$(ls "$work/crashes/$t")" ]; then
    failed=1
    echo "$t: FAILED, see $work/$t.log and $work/crashes/$t/"
  else
    echo "$t: ok, ${runs:-no summary}, ${cov:-}"
  fi
done
if [ $failed -eq 0 ]; then rm -rf "$work"; else echo "kept $work"; fi
exit $failed
