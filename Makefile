# Two commands do everything on a fresh machine:
#   make run    install what is missing, build, start the calculator
#   make test   install what is missing, build, run every test
# (plus `make bench` for the benchmark table)

JOBS    ?= $(shell nproc 2>/dev/null || echo 2)
BUILD   ?= build
ASAN    ?= build-asan

.PHONY: run test check deps build asan bench clean

run: build
	@$(BUILD)/tavrimen

deps:
	@./scripts/install-deps

build: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

asan: deps
	@cmake -S . -B $(ASAN) -DCMAKE_BUILD_TYPE=Debug -DTAVRIMEN_SANITIZE=ON >/dev/null
	@cmake --build $(ASAN) -j $(JOBS)

# The quick loop: the normal build and its tests.
check: build
	@ctest --test-dir $(BUILD) -j $(JOBS) --output-on-failure

# Everything CI runs.
test: build asan
	@./scripts/install-deps test
	@cmake --preset fuzz >/dev/null
	@cmake --build build-fuzz -j $(JOBS)
	@./scripts/run-tests

bench: deps
	@./bench/run

clean:
	rm -rf $(BUILD) $(ASAN) build-fuzz
