#!/usr/bin/env bash
# Times `velmaris compare --summary` against `git diff --no-index --numstat`
# and GNU diff on generated file pairs, and prints each one's median wall time,
# peak memory and our ratio to the faster of the two; for velmaris also the
# cost per line, and its peak against the bound of the two files plus 24 bytes
# a line. A last line sets the cost per line of the large log pair against
# that of the small one.
#
#   backend/bench/compare_peers.sh [BINARY] [options]
#     BINARY              the velmaris executable (default build/velmaris)
#     --log-mb N          log-like pair, 0.1 % of lines edited (default 100)
#     --big-mb N          the same at a larger size (default 1000; 0 skips it)
#     --different-mb N    two unrelated texts (default 50)
#     --repeated-mb N     few distinct lines, blocks moved (default 50)
#     --crlf-mb N         the log pair with CRLF on the right (default 200)
#     --runs N            runs per tool and pair (default 3)
#     --corpus DIR        where the pairs are written (default /tmp/velmaris-corpus)
#     --quick             small sizes for a quick look (20/0/5/5/20 MB, 1 run)
# Pairs are made once per size by make_corpus.cpp (fixed seeds) and reused.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
binary="build/velmaris"
if [[ $# -gt 0 && "$1" != --* ]]; then binary="$1"; shift; fi
log_mb=100 big_mb=1000 different_mb=50 repeated_mb=50 crlf_mb=200 runs=3
corpus=/tmp/velmaris-corpus
while [[ $# -gt 0 ]]; do
  case "$1" in
    --log-mb) log_mb="$2"; shift 2 ;;
    --big-mb) big_mb="$2"; shift 2 ;;
    --different-mb) different_mb="$2"; shift 2 ;;
    --repeated-mb) repeated_mb="$2"; shift 2 ;;
    --crlf-mb) crlf_mb="$2"; shift 2 ;;
    --runs) runs="$2"; shift 2 ;;
    --corpus) corpus="$2"; shift 2 ;;
    --quick) log_mb=20 big_mb=0 different_mb=5 repeated_mb=5 crlf_mb=20 runs=1; shift ;;
    *) echo "unknown option: $1" >&2; exit 2 ;;
  esac
done

[[ -x "$binary" ]] || { echo "no executable at $binary" >&2; exit 2; }
command -v git >/dev/null && command -v diff >/dev/null || { echo "git and GNU diff are needed" >&2; exit 2; }
[[ -x /usr/bin/time ]] || { echo "/usr/bin/time is needed" >&2; exit 2; }

mkdir -p "$corpus"
generator="$corpus/make_corpus"
if [[ ! -x "$generator" || "$here/make_corpus.cpp" -nt "$generator" ]]; then
  "${CXX:-c++}" -O2 -std=c++20 -o "$generator" "$here/make_corpus.cpp"
fi

# name kind size
pairs=()
add_pair() { [[ "$3" -gt 0 ]] && pairs+=("$1:$2:$3") || true; }
add_pair "log-${log_mb}MB" log "$log_mb"
add_pair "log-${big_mb}MB" log "$big_mb"
add_pair "different-${different_mb}MB" different "$different_mb"
add_pair "repeated-${repeated_mb}MB" repeated "$repeated_mb"
add_pair "crlf-${crlf_mb}MB" crlf "$crlf_mb"

# Runs one command `runs` times; prints "median_seconds peak_kb" (peak = the
# largest of the runs). Exit status 1 means "files differ" for all three tools.
measure() {
  local times=() peak=0 out status report
  report=$(mktemp)
  for ((r = 0; r < runs; r++)); do
    status=0
    /usr/bin/time -o "$report" -f '%e %M' "$@" >/dev/null 2>&1 || status=$?
    if (( status > 1 )); then echo "failed ($status): $*" >&2; rm -f "$report"; exit 1; fi
    out=$(tail -n 1 "$report")
    times+=("${out% *}")
    local kb="${out#* }"
    (( kb > peak )) && peak=$kb
  done
  local median
  rm -f "$report"
  median=$(printf '%s\n' "${times[@]}" | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}')
  echo "$median $peak"
}

# Peak memory allowed: both files plus this much a line.
bytes_per_line=24
# What the process takes with nothing to compare, for reading the small pairs.
empty="$corpus/empty"
: >"$empty"
read -r _ rest_kb < <(measure "$binary" compare --summary "$empty" "$empty")
printf 'velmaris with two empty files: %d MB at its peak\n' $((rest_kb * 1024 / 1000000))
declare -A ns_per_line
printf '%-18s %-8s %10s %10s %10s %12s %12s %10s\n' pair tool "wall s" "peak MB" "files MB" "lines" "ratio" "ns/line"
for entry in "${pairs[@]}"; do
  IFS=: read -r name kind size <<<"$entry"
  left="$corpus/$name.left" right="$corpus/$name.right"
  if [[ ! -f "$left" || ! -f "$right" ]]; then "$generator" "$kind" "$size" "$left" "$right"; fi
  files_mb=$(( ($(stat -c %s "$left") + $(stat -c %s "$right")) / 1000000 ))
  lines=$(( $(wc -l <"$left") + $(wc -l <"$right") ))
  # Warm the page cache so that every tool reads from memory.
  cat "$left" "$right" >/dev/null
  read -r ours_s ours_kb < <(measure "$binary" compare --summary "$left" "$right")
  read -r git_s git_kb < <(measure git diff --no-index --numstat "$left" "$right")
  read -r diff_s diff_kb < <(measure diff "$left" "$right")
  faster=$(awk -v a="$git_s" -v b="$diff_s" 'BEGIN {print (a < b ? a : b)}')
  ratio=$(awk -v o="$ours_s" -v f="$faster" 'BEGIN {printf "%.2f", (f > 0 ? o / f : 0)}')
  files_bytes=$(( $(stat -c %s "$left") + $(stat -c %s "$right") ))
  budget_bytes=$(( files_bytes + lines * bytes_per_line ))
  peak_bytes=$(( ours_kb * 1024 ))
  ns=$(awk -v s="$ours_s" -v n="$lines" 'BEGIN {printf "%.0f", (n > 0 ? s * 1e9 / n : 0)}')
  ns_per_line[$name]=$ns
  printf '%-18s %-8s %10s %10d %10d %12d %12s %10s\n' "$name" velmaris "$ours_s" $((peak_bytes / 1000000)) "$files_mb" "$lines" "x$ratio" "$ns"
  printf '%-18s %-8s %10s %10d\n' "$name" git "$git_s" $((git_kb * 1024 / 1000000))
  printf '%-18s %-8s %10s %10d\n' "$name" diff "$diff_s" $((diff_kb * 1024 / 1000000))
  verdict=$([[ $peak_bytes -le $budget_bytes ]] && echo within || echo OVER)
  printf '%-18s %-8s peak %d MB of %d MB allowed (files + %d B a line): %s\n' "$name" "" $((peak_bytes / 1000000)) \
    $((budget_bytes / 1000000)) "$bytes_per_line" "$verdict"
done
small="log-${log_mb}MB" large="log-${big_mb}MB"
if [[ -n "${ns_per_line[$small]:-}" && -n "${ns_per_line[$large]:-}" && "${ns_per_line[$small]}" -gt 0 ]]; then
  printf 'cost per line: %s ns at %s, %s ns at %s: x%s\n' "${ns_per_line[$small]}" "$small" "${ns_per_line[$large]}" \
    "$large" "$(awk -v a="${ns_per_line[$large]}" -v b="${ns_per_line[$small]}" 'BEGIN {printf "%.2f", a / b}')"
fi
