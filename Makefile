# Two commands do everything on a fresh machine:
#   make run      install what is missing, build the calculator, start it
#   make test     install what is missing, build, run every test (as CI does)
# and further:
#   make          build the calculator: build/tavrimen
#   make check    the normal build and its tests: the quick loop
#   make install  install under PREFIX (default /usr/local; DESTDIR is honoured)
#   make package  the Debian package: build-release/tavrimen_<version>_<arch>.deb
#   make bench    the benchmark table
#   make clean

MAKEFLAGS += --no-print-directory

JOBS   ?= $(shell nproc 2>/dev/null || echo 2)
PREFIX ?= /usr/local

# The folders of the CMake presets of the same names.
BUILD   = build
ASAN    = build-asan
FUZZ    = build-fuzz
RELEASE = build-release

# Under `make -jN` the builds share make's jobs; otherwise each takes JOBS.
PARALLEL = $(if $(findstring -j,$(MAKEFLAGS)),,-j $(JOBS))

# The tools are looked for once; a stamp says that a task's check passed.
DEPS = $(BUILD)/.deps

.PHONY: all program run test check install package bench clean

all: program

program: $(DEPS)/build
	@cmake --preset default >/dev/null
	+@cmake --build $(BUILD) $(PARALLEL) --target tavrimen

# The build says nothing unless it fails, so that only the calculator
# writes to standard output. Status 255 is the end of the input. The shell
# outlives a Ctrl-C that the calculator handles.
run: $(DEPS)/build
	@cmake --preset default >/dev/null
	+@cmake --build $(BUILD) $(PARALLEL) --target tavrimen >$(BUILD)/make-run.log 2>&1 || \
		{ cat $(BUILD)/make-run.log >&2; exit 1; }
	@trap : INT; $(BUILD)/tavrimen || [ $$? -eq 255 ]

# The tests treat compiler warnings as errors without changing build/'s
# configuration, so that `make run` afterwards rebuilds nothing (see
# scripts/run-tests).
check: $(DEPS)/check
	@./scripts/run-tests check

# Everything CI runs but the Release builds and the package.
test: $(DEPS)/test
	@./scripts/run-tests

install: program
	@DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

package: $(DEPS)/package
	@cmake --preset release >/dev/null
	+@cmake --build $(RELEASE) $(PARALLEL)
	@cd $(RELEASE) && cpack -G DEB

bench: $(DEPS)/build
	@./bench/run

$(DEPS)/%: scripts/install-deps
	@./scripts/install-deps $*
	@mkdir -p $(DEPS) && touch $@

clean:
	rm -rf $(BUILD) $(ASAN) $(FUZZ) $(RELEASE)
