#!/usr/bin/env bash
# The committed benchmarks, each printing its own figures. Quick sizes by
# default; FULL=1 runs the large-text pairs at their full sizes.
set -euo pipefail
cd "$(dirname "$0")/.."
echo "=== start-up"
python3 backend/app/bench/startup_bench.py --binary build/velmaris
echo "=== large-text engine against git and GNU diff"
if [ "${FULL:-0}" = 1 ]; then backend/bench/compare_peers.sh build/velmaris; else backend/bench/compare_peers.sh build/velmaris --quick; fi
echo "=== line diff and paging"
build/backend/native_engine/native_engine_bench --benchmark_min_time=0.2
echo "=== default text diff"
(cd ui && npx vitest bench --run diff_engine/bench)
echo "=== precision profile runs"
(cd ui && node diff_engine/precision/bench/runBenchmark.mjs | grep -v '^[][{} "]')
echo "=== update package signature check against minisign and b2sum"
build/backend/app/updater/updater_verify_bench
echo "=== share link of a 500 KB pair"
(cd ui && npx vitest bench --run workspace/share/bench)
echo "=== folder comparison of 5,000 files a side against diff -rq and rsync -rcn"
(cd ui && VELMARIS_BENCH=1 npx vitest run --config vitest.desktop.config.ts desktop/bench/folderCompare.desktop.test.ts | grep -E 'folder comparison,|^  ')
