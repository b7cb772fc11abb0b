# The suite's three entry points. Each one first installs what it needs.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)

.PHONY: build test test-guest demo bench fuzz monkey release clean

build:
	@bash scripts/build.sh $(BUILD_DIR) $(JOBS)

# ARGS go to ctest, for example: make test ARGS="-R unit"
test: build
	@KESTREL_JOBS=$(JOBS) bash tests/run-tests.sh "$$(bash scripts/runner-dir.sh $(BUILD_DIR))" $(ARGS)

# The 32-bit build's Windows tests in the virtual machine of scripts/guest/ (make test
# runs them there by itself where the kernel runs no 32-bit code); ARGS go to ctest there.
test-guest: build
	@bash scripts/guest/test.sh $(BUILD_DIR) $(ARGS)

# The release: build/release/kestrel-VERSION/ (the shipped programs, the Linux
# packer, the publishers' documents, SHA256SUMS) and its reproducible zip.
release: build
	@bash scripts/release.sh $(BUILD_DIR)

# Figures against the reference installer NSIS; see scripts/bench.sh.
bench: build
	@bash scripts/bench.sh $(BUILD_DIR)

demo: build
	@bash examples/run-demo.sh "$$(bash scripts/runner-dir.sh $(BUILD_DIR))"

# A long stream of the monkey test: SEED picks the stream (a failure prints its
# seed), EVENTS the events thrown at each program.
SEED ?= $(shell date +%s)
EVENTS ?= 500
monkey: build
	@dir=$$(bash scripts/runner-dir.sh $(BUILD_DIR)); echo "monkey: seed $(SEED), $(EVENTS) events per program"; \
	KESTREL_BUILD_DIR=$$dir KESTREL_MONKEY_SEED=$(SEED) KESTREL_MONKEY_EVENTS=$(EVENTS) \
	  bash tests/wine-run.sh $$dir/bin/e2e_tests.exe --gtest_filter='Monkey.*'; status=$$?; \
	KESTREL_BUILD_DIR=$$dir bash tests/wine-stop.sh; exit $$status

# The readers' fuzz targets (native, clang): each runs FUZZ_SECONDS; FUZZ_TARGETS picks some.
FUZZ_SECONDS ?= 10
fuzz:
	@bash scripts/fuzz.sh $(BUILD_DIR) $(FUZZ_SECONDS) $(FUZZ_TARGETS)

clean:
	-@KESTREL_BUILD_DIR="$$(bash scripts/runner-dir.sh $(BUILD_DIR))" bash tests/wine-stop.sh
	rm -rf $(BUILD_DIR)
