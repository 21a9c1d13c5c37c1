#!/usr/bin/env bash
# Every test suite, in order: backend (CTest), interface unit tests (Vitest),
# browser tests (Chromium), desktop tests (the real program under Xvfb),
# installation (make install, the Debian package).
set -uo pipefail
cd "$(dirname "$0")/.."
status=0
passed=0
failed=0
run() {
  echo "=== $1"
  shift
  if "$@"; then passed=$((passed + 1)); else status=1; failed=$((failed + 1)); echo "=== FAILED: $*"; fi
}
run "backend unit tests" make --no-print-directory test-backend
run "interface unit tests" make --no-print-directory test-ui
run "browser tests" make --no-print-directory test-browser
run "desktop tests" make --no-print-directory test-desktop
run "installation tests" make --no-print-directory test-install
echo "suites: $passed passed, $failed failed"
exit $status
