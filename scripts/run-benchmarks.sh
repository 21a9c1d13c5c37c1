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
(cd ui && node diff_engine/bench/runBenchmark.mjs)
echo "=== precision profile runs"
(cd ui && node diff_engine/precision/bench/runBenchmark.mjs | grep -v '^[][{} "]')
echo "=== update package signature check against minisign and b2sum"
build/backend/app/updater/updater_verify_bench
echo "=== share link of a 500 KB pair"
(cd ui && npx vitest bench --run workspace/share/bench)
echo "=== two 9 MB files opened with ファイルを開く, against 大容量テキスト, in the desktop program"
(cd ui && VELMARIS_BENCH=1 npx vitest run --config vitest.desktop.config.ts desktop/largeFiles.desktop.test.ts -t benchmark | grep openFilesToResultsMs)
echo "=== spreadsheet comparison step"
(cd ui && VELMARIS_BENCH=1 npx vitest run structured/spreadsheet/bench 2>&1 | grep -E '(records|positional|aligned|reader of)')
echo "=== two 5 MiB workbooks from drop to grid in the desktop program and in Chromium"
(cd ui && VELMARIS_BENCH=1 npx vitest run --config vitest.desktop.config.ts desktop/bench/spreadsheet 2>&1 | sed 's/\x1b\[[0-9;]*m//g' | grep -E '^(workbooks|read|longest|pauses|scroll|web process|peak)')
(cd ui && npm run build >/dev/null && VELMARIS_BENCH=1 npx vitest run --config vitest.browser.config.ts e2e/bench/spreadsheet 2>&1 | sed 's/\x1b\[[0-9;]*m//g' | grep -E '^(Chromium|read|longest|pauses|scroll|renderer)')
echo "=== JSON and YAML by structure against GNU diff on the canonical texts"
(cd ui && VELMARIS_BENCH=1 npx vitest run diff_engine/bench/structuredCompare 2>&1 | grep -E '(json|yaml) [0-9.]+ MiB')
echo "=== the 63 MB JSON pair with key order ignored in the desktop program, against GNU diff on the canonical texts"
(cd ui && VELMARIS_BENCH=1 npx vitest run --config vitest.desktop.config.ts desktop/bench/structured 2>&1 | grep 'in the desktop program')
echo "=== 500-page PDF and 300-page DOCX pairs in the desktop program, against pdftotext and pandoc"
for tool in pdftotext:poppler-utils pandoc:pandoc; do
  command -v "${tool%%:*}" >/dev/null 2>&1 || { SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"; DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${tool##*:}" >/dev/null; }
done
(cd ui && VELMARIS_BENCH=1 npx vitest run --config vitest.desktop.config.ts desktop/bench/documents 2>&1 | grep 'documents in the desktop')
echo "=== autosaved typing after a killed browser (web build)"
(cd ui && VELMARIS_BENCH=1 VELMARIS_BENCH_TRIALS="${TRIALS:-1}" npx vitest run --config vitest.browser.config.ts e2e/bench/sessionDurability.e2e.test.ts | grep 'killed')
echo "=== folder comparison of 5,000 files a side against diff -rq and rsync -rcn"
(cd ui && VELMARIS_BENCH=1 npx vitest run --config vitest.desktop.config.ts desktop/bench/folderCompare.desktop.test.ts | grep -E 'folder comparison,|^  ')
echo "=== large folders (100,000 files, 2 GB a side) through the backend against diff -rq and rsync -rcn"
backend/bench/compare_folders_peers.sh build/velmaris --keep
echo "=== the same 100,000 files through the desktop program's 大容量フォルダとして比較, against diff -rq"
(cd ui && VELMARIS_BENCH=1 npx vitest run --config vitest.desktop.config.ts desktop/bench/largeFolder.desktop.test.ts | grep -E 'large folders in the desktop|^  ')
echo "=== two 8,000 × 8,000 PNGs in the desktop program and in Chromium, against ImageMagick compare and a Node floor"
if ! command -v compare >/dev/null; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends imagemagick >/dev/null || echo "ImageMagick could not be installed: its figures are left out"
fi
(cd ui && VELMARIS_BENCH=1 npx vitest run --config vitest.desktop.config.ts desktop/bench/image -t benchmark 2>&1 | grep -E '(image 64 Mpx|^worker stages|^longest|^pauses|^web process|^Node|^ImageMagick)')
(cd ui && npm run build >/dev/null && VELMARIS_BENCH=1 npx vitest run --config vitest.browser.config.ts e2e/imageBench 2>&1 | grep 'image 64 Mpx')
echo "=== the workspace navigator with 100,000 files in Chromium, against a plain list of them"
(cd ui && npx vite build --config vite.test-pages.config.ts --logLevel error && VELMARIS_BENCH=1 npx vitest run --config vitest.browser.config.ts e2e/bench/navigator.e2e.test.ts | grep -E '^navigator,|^  ')
echo "=== the navigator's first F7 in a sheet of 266,000 changed cells: cells as leaves against every cell made"
(cd ui && VELMARIS_BENCH=1 npx vitest run workspace/navigator/bench 2>&1 | grep -E '^navigator,|^  ')
