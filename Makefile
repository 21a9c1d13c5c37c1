# velmaris: `make run` builds and starts the program, `make test` builds and runs every test.
JOBS ?= $(shell nproc)
BUILD ?= build
PREFIX ?= /usr/local
DESTDIR ?=

.PHONY: all build deps ui backend run test test-backend test-ui test-browser test-desktop test-install bench install package clean

all: build

build: deps ui backend

deps:
	@scripts/install-deps.sh

ui: deps
	cd ui && npm run --silent build

backend: ui
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/velmaris

test: build
	scripts/run-tests.sh

test-backend:
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

test-ui:
	cd ui && npx vitest run

test-browser:
	cd ui && if ls test-pages/*.html >/dev/null 2>&1; then npx vite build --config vite.test-pages.config.ts --logLevel warn; fi && npx vitest run --config vitest.browser.config.ts && npx vitest run --config vitest.browser-alone.config.ts

test-desktop:
	cd ui && npx vitest run --config vitest.desktop.config.ts

# The executable and its module under $(PREFIX)/lib/velmaris, a link in
# $(PREFIX)/bin, the desktop entry, icons and manual page; DESTDIR stages it.
install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

# A Debian package in $(BUILD)/, installable with apt install ./velmaris_*.deb.
package: build
	scripts/make-package.sh $(BUILD)

test-install:
	scripts/test-install.sh $(BUILD)

bench: build
	scripts/run-benchmarks.sh

clean:
	rm -rf $(BUILD) ui/dist ui/dist-test
