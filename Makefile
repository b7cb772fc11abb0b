# The suite's three entry points. Each one first installs what it needs.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)

.PHONY: build test demo fuzz clean

build:
	@bash scripts/build.sh $(BUILD_DIR) $(JOBS)

# ARGS go to ctest, for example: make test ARGS="-R unit"
test: build
	@bash tests/run-tests.sh "$$(bash scripts/runner-dir.sh $(BUILD_DIR))" $(ARGS)

demo: build
	@bash examples/run-demo.sh "$$(bash scripts/runner-dir.sh $(BUILD_DIR))"

# The readers' fuzz targets (native, clang): each runs FUZZ_SECONDS; FUZZ_TARGETS picks some.
FUZZ_SECONDS ?= 10
fuzz:
	@bash scripts/fuzz.sh $(BUILD_DIR) $(FUZZ_SECONDS) $(FUZZ_TARGETS)

clean:
	-@KESTREL_BUILD_DIR="$$(bash scripts/runner-dir.sh $(BUILD_DIR))" bash tests/wine-stop.sh
	rm -rf $(BUILD_DIR)
