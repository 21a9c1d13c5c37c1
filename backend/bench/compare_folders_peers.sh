#!/usr/bin/env bash
# Times `velmaris compare-folders --summary` against `diff -rq` and
# `rsync -rcn --delete --itemize-changes` on two generated trees (100,000 files
# in 5,500 folders, about 2 GB a side, 1 % edited, some removed, added and
# moved), warm cache, and prints each one's median and our ratio to each.
#
#   backend/bench/compare_folders_peers.sh [BINARY] [--files N] [--folders N] [--mb N] [--runs N] [--keep]
# The trees go under /tmp/velmaris-folders and are deleted afterwards unless --keep.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
binary="build/velmaris"
if [[ $# -gt 0 && "$1" != --* ]]; then binary="$1"; shift; fi
files=100000 folders=5500 mb=2000 runs=3 keep=0
root=/tmp/velmaris-folders
while [[ $# -gt 0 ]]; do
  case "$1" in
    --files) files="$2"; shift 2 ;;
    --folders) folders="$2"; shift 2 ;;
    --mb) mb="$2"; shift 2 ;;
    --runs) runs="$2"; shift 2 ;;
    --keep) keep=1; shift ;;
    *) echo "unknown option: $1" >&2; exit 2 ;;
  esac
done
need=$((mb * 2 * 11 / 10))
free=$(df -Pm /tmp | awk 'NR == 2 { print $4 }')
if [[ ! -d "$root" && "$free" -lt "$need" ]]; then
  echo "not enough room under /tmp: ${free} MB free, ${need} MB needed" >&2
  exit 2
fi
[[ "$keep" = 1 ]] || trap 'rm -rf "$root"' EXIT
python3 "$here/make_folder_trees.py" "$root" --files "$files" --folders "$folders" --mb "$mb"
left="$root/left" right="$root/right"
# Warm the page cache once, so that every tool reads from memory.
find "$left" "$right" -type f -print0 | xargs -0 cat >/dev/null

# The median wall time of `runs` runs of a command, in seconds; a difference (exit status 1) is not a failure.
time_runs() {
  python3 - "$runs" "$@" <<'PY'
import subprocess, sys, time
runs, command = int(sys.argv[1]), sys.argv[2:]
times = []
for _ in range(runs):
    start = time.perf_counter()
    subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    times.append(time.perf_counter() - start)
print(sorted(times)[(len(times) - 1) // 2])
PY
}
ratio() { python3 -c "import sys; print(f'{float(sys.argv[1]) / float(sys.argv[2]):.2f}')" "$1" "$2"; }

diff_s=$(time_runs diff -rq "$left" "$right")
rsync_s=$(time_runs rsync -rcn --delete --itemize-changes "$left/" "$right/")
ours_s=$(time_runs "$binary" compare-folders --summary "$left" "$right")
summary=$("$binary" compare-folders --summary "$left" "$right" || true)
echo "large folders: $files files in $folders folders, ~$mb MB a side, median of $runs, warm cache"
echo "  result: $(echo "$summary" | python3 -c 'import json, sys; print("{entries} entries, {different} different, {leftOnly} left only, {rightOnly} right only, {same} same".format(**json.load(sys.stdin)))')"
printf '  diff -rq                              %6.2f s\n' "$diff_s"
printf '  rsync -rcn --delete --itemize-changes %6.2f s\n' "$rsync_s"
printf '  velmaris compare-folders              %6.2f s  = %sx diff -rq, %sx rsync (goal <= 2x diff -rq)\n' \
  "$ours_s" "$(ratio "$ours_s" "$diff_s")" "$(ratio "$ours_s" "$rsync_s")"
