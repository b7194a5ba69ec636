# make run: set up, build and start the system in its window, in the working
# directory run/ (made when missing), so that the files it makes stay out of
# the source tree; the program's own directory stays the application directory.
# make test: set up, build and run all tests.
# make check: build everything again with the sanitizers and run all tests there.
# make fuzz: build the fuzz targets (with clang) and give each a short run,
# then open a few hundred damaged documents in the whole program and drive its
# interface at random.
BUILD ?= build
RUN_DIR ?= run
CHECK_BUILD ?= build-check
FUZZ_BUILD ?= build-fuzz
JOBS ?= $(shell nproc)
FUZZ_RUNS ?= 30000
DAMAGED_RUNS ?= 300
INTERFACE_RUNS ?= 500
INTERFACE_STEPS ?= 300

# Leak detection is off: the heap is collected, nothing is freed by hand. Locals
# stay on the real stack, where the collector finds the pointers they hold (the
# sanitizer's use-after-return frames are outside what it scans). Reports go to
# files, so that a report in a program a test runs is seen too.
SANITIZER_LOG = $(abspath $(CHECK_BUILD))/sanitizer/report
SANITIZER_ENV = ASAN_OPTIONS=detect_leaks=0:detect_stack_use_after_return=0:halt_on_error=1:log_path=$(SANITIZER_LOG) \
	UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1:log_path=$(SANITIZER_LOG)

.PHONY: all setup configure build run run-headless test check fuzz bench clean

all: build

setup:
	@./scripts/setup.sh

configure: setup
	@cmake -S . -B $(BUILD) -G Ninja >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: configure
	@cmake --build $(BUILD) -j $(JOBS) --target program
	mkdir -p $(RUN_DIR)
	cd $(RUN_DIR) && $(abspath $(BUILD))/app/tavlin

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

check: setup
	@cmake -S . -B $(CHECK_BUILD) -G Ninja -DTAVLIN_SANITIZE=ON -DTAVLIN_BENCH=OFF >/dev/null
	@rm -rf $(CHECK_BUILD)/sanitizer && mkdir -p $(CHECK_BUILD)/sanitizer
	@$(SANITIZER_ENV) cmake --build $(CHECK_BUILD) -j $(JOBS)
	@cd $(CHECK_BUILD) && $(SANITIZER_ENV) ctest --output-on-failure -j $(JOBS); status=$$?; \
	  if [ -n "$$(ls sanitizer)" ]; then cat sanitizer/*; echo "make check: sanitizer reports above"; exit 1; fi; \
	  exit $$status

fuzz: setup
	@CC=clang-14 CXX=clang++-14 cmake -S . -B $(FUZZ_BUILD) -G Ninja -DTAVLIN_FUZZ=ON -DTAVLIN_TESTS=OFF \
	  -DTAVLIN_BENCH=OFF >/dev/null
	@ASAN_OPTIONS=detect_leaks=0 cmake --build $(FUZZ_BUILD) -j $(JOBS)
	@./tests/fuzz/run.sh $(FUZZ_BUILD) $(FUZZ_RUNS)
	@./tests/fuzz/damaged.sh $(FUZZ_BUILD) $(DAMAGED_RUNS)
	@./tests/fuzz/interface.py $(FUZZ_BUILD) $(INTERFACE_RUNS) 1 $(INTERFACE_STEPS)

bench: build
	@for b in $(BUILD)/bench/*_bench; do [ -x "$$b" ] && "$$b"; done
	@./bench/compare_editors.sh $(BUILD)

clean:
	rm -rf $(BUILD) $(CHECK_BUILD) $(FUZZ_BUILD)
