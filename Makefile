# The two commands of the README:
#   make run   installs what is missing, builds and starts Quenlow (under Xvfb without a display)
#   make test  installs what is missing, builds and runs every test suite
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: run test deps ui host build test-host test-ui test-e2e bench clean

deps:
	@scripts/install-deps

ui: deps
	cd ui && npm run build

host: ui
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)

build: host

run: build
	@scripts/run-app $(BUILD)/quenlow

test-host:
	scripts/run-ctest $(BUILD) $(JOBS)

test-ui:
	cd ui && npx vitest run --passWithNoTests

test-e2e:
	cd ui && npx playwright test

test: build
	$(MAKE) --no-print-directory test-host
	$(MAKE) --no-print-directory test-ui
	$(MAKE) --no-print-directory test-e2e

bench: build
	scripts/run-bench $(BUILD)

clean:
	rm -rf $(BUILD) ui/dist
