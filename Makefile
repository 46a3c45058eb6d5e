# The two commands of the README:
#   make run   installs what is missing, builds and starts Quenlow (under Xvfb without a display)
#   make test  installs what is missing, builds and runs every test suite
# and, for hardening: make test-sanitize (the host's suites under ASan and UBSan) and make fuzz
# (every fuzz target for FUZZ_SECONDS each).
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
SANITIZE_BUILD ?= build-sanitize
# The suites test-sanitize builds and runs, a ctest label expression (empty: every suite).
SANITIZE_SUITES ?=
# The suites of the modules that read outside input (core, workspace, vault, mcp, http, images,
# files, update, secrets, and the bridge's byte path): what CI runs under the sanitizers.
INPUT_SUITES = core_test|text_test|files_test|token_test|json_input_test|result_test|memory_test|$\
  workspace_test|migrations_test|sql_service_test|vault_test|mcp_test|http_test|images_test|$\
  file_refs_test|update_test|secrets_test|byte_range_test|headless_bridge_test
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_JOBS ?= 3
# The smoke inside make test: each target this long.
FUZZ_SMOKE_SECONDS ?= 3

.PHONY: run test deps ui host build test-host test-ui test-deps test-e2e bench clean build-sanitize test-sanitize \
	build-fuzz fuzz test-fuzz test-sanitize-input check-format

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
	cd ui && npx eslint .
	cd ui && npx vitest run --passWithNoTests

# The interface's imports run one way down its layers (ui/.dependency-cruiser.cjs).
test-deps:
	cd ui && npx depcruise src --config .dependency-cruiser.cjs --output-type err

test-e2e:
	cd ui && npx playwright test

# Sanitizer and fuzz builds are for tests only: never the product's build folder.
# Only the whole run needs the built interface (the suites of the shell embed it).
build-sanitize: $(if $(SANITIZE_SUITES),deps,ui)
	cmake -S . -B $(SANITIZE_BUILD) -G Ninja -DQUENLOW_SANITIZE=ON -DQUENLOW_PDF_NO_ADDRESS_LIMIT=ON $(CMAKE_FLAGS)
	cmake --build $(SANITIZE_BUILD) -j $(JOBS) $(if $(SANITIZE_SUITES),--target quenlow-pdf-text $(subst |, ,$(SANITIZE_SUITES)))

test-sanitize: build-sanitize
	scripts/run-ctest-sanitize $(SANITIZE_BUILD) $(JOBS) '$(SANITIZE_SUITES)'

test-sanitize-input:
	$(MAKE) --no-print-directory test-sanitize SANITIZE_SUITES='$(INPUT_SUITES)'

build-fuzz: deps
	cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	  -DQUENLOW_FUZZ=ON -DQUENLOW_PDF_NO_ADDRESS_LIMIT=ON $(CMAKE_FLAGS)
	cmake --build $(FUZZ_BUILD) --target quenlow_fuzzers -j $(JOBS)

fuzz: build-fuzz
	scripts/run-fuzz $(FUZZ_BUILD) $(FUZZ_SECONDS) $(FUZZ_JOBS)

test-fuzz: build-fuzz
	scripts/run-fuzz $(FUZZ_BUILD) $(FUZZ_SMOKE_SECONDS) $(JOBS)

test: build
	$(MAKE) --no-print-directory check-format
	$(MAKE) --no-print-directory test-host
	$(MAKE) --no-print-directory test-deps
	$(MAKE) --no-print-directory test-ui
	$(MAKE) --no-print-directory test-e2e
	$(MAKE) --no-print-directory test-fuzz

# make bench runs every benchmark; make bench NAME=vault (or make bench-vault) one area of bench/
# or one benchmark (NAME=vault-hide, NAME=vault_bench).
NAME ?=
bench: build
	scripts/run-bench $(BUILD) $(NAME)

bench-%: build
	scripts/run-bench $(BUILD) $*

# The C++ sources against .clang-format (not yet part of make test).
check-format:
	scripts/check-format

clean:
	rm -rf $(BUILD) ui/dist
