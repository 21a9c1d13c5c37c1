# velmaris: `make run` builds and starts the program, `make test` builds and runs every test.
JOBS ?= $(shell nproc)
BUILD ?= build

.PHONY: all build deps ui backend run test test-backend test-ui test-browser test-desktop bench clean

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
	cd ui && if ls test-pages/*.html >/dev/null 2>&1; then npx vite build --config vite.test-pages.config.ts --logLevel warn; fi && npx vitest run --config vitest.browser.config.ts

test-desktop:
	cd ui && npx vitest run --config vitest.desktop.config.ts

bench: build
	scripts/run-benchmarks.sh

clean:
	rm -rf $(BUILD) ui/dist ui/dist-test
