# Thin wrapper over CMake. `make run` opens torv on its built-in sample disk;
# `make test` builds with the sanitizers and runs every test, then a short
# libFuzzer smoke of every fuzzing harness; `make fuzz` runs the harnesses
# for FUZZ_SECONDS each (default 60).
BUILD      ?= build
TEST_BUILD ?= build-test
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_SMOKE_SECONDS ?= 3
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)
GENERATOR  := $(shell command -v ninja >/dev/null 2>&1 && echo "-G Ninja")
PREFIX     ?= /usr/local
FUZZ_CXX   ?= clang++

PACKAGE_BUILD ?= build-package

.PHONY: all build run test bench install package clean fuzz fuzz-build fuzz-smoke

all: build

build:
	@[ -f $(BUILD)/CMakeCache.txt ] || cmake -S . -B $(BUILD) $(GENERATOR) -DCMAKE_BUILD_TYPE=Release -DTORV_TESTS=OFF -DCMAKE_INSTALL_PREFIX=$(PREFIX)
	cmake --build $(BUILD) -j $(JOBS) --target torv

run: build
	./$(BUILD)/torv $(ARGS)

test:
	@[ -f $(TEST_BUILD)/CMakeCache.txt ] || cmake -S . -B $(TEST_BUILD) $(GENERATOR) -DCMAKE_BUILD_TYPE=Debug
	@cmake -S . -B $(TEST_BUILD) -DTORV_SANITIZE=ON -DTORV_WERROR=ON -DTORV_BENCH=OFF >/dev/null
	cmake --build $(TEST_BUILD) -j $(JOBS)
	ctest --test-dir $(TEST_BUILD) --output-on-failure -j $(JOBS)
	@$(MAKE) --no-print-directory fuzz-smoke

# The harnesses under libFuzzer need clang and its libFuzzer runtime;
# without them the smoke is skipped, except under CI=true, where it fails.
FUZZ_PROBE := extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }
fuzz-smoke:
	@if echo '$(FUZZ_PROBE)' | $(FUZZ_CXX) -x c++ -fsanitize=fuzzer - -o /dev/null >/dev/null 2>&1; then \
	  $(MAKE) --no-print-directory fuzz-build && fuzz/run.sh $(FUZZ_BUILD) $(FUZZ_SMOKE_SECONDS); \
	elif [ "$$CI" = true ]; then \
	  echo "fuzz smoke: $(FUZZ_CXX) with libFuzzer is missing (required under CI=true)" >&2; exit 1; \
	else \
	  echo "fuzz smoke: skipped, $(FUZZ_CXX) with libFuzzer is not installed"; \
	fi

fuzz-build:
	@[ -f $(FUZZ_BUILD)/CMakeCache.txt ] || CXX=$(FUZZ_CXX) cmake -S . -B $(FUZZ_BUILD) $(GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTORV_FUZZ=ON -DTORV_WERROR=ON -DTORV_TESTS=OFF -DTORV_BENCH=OFF
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzzers

fuzz: fuzz-build
	FUZZ_ONLY="$(FUZZ_ONLY)" FUZZ_WORKERS="$(FUZZ_WORKERS)" fuzz/run.sh $(FUZZ_BUILD) $(FUZZ_SECONDS) $(FUZZ_JOBS)

bench:
	@[ -f $(BUILD)/CMakeCache.txt ] || cmake -S . -B $(BUILD) $(GENERATOR) -DCMAKE_BUILD_TYPE=Release -DTORV_TESTS=OFF -DCMAKE_INSTALL_PREFIX=$(PREFIX)
	@cmake -S . -B $(BUILD) -DTORV_BENCH=ON >/dev/null
	cmake --build $(BUILD) -j $(JOBS)
	bench/run-all.sh $(BUILD)

install: build
	cmake --install $(BUILD)

# A Debian package (CPack's DEB generator) of a Release build for /usr, in
# $(PACKAGE_BUILD)/.
package:
	@[ -f $(PACKAGE_BUILD)/CMakeCache.txt ] || cmake -S . -B $(PACKAGE_BUILD) $(GENERATOR) -DCMAKE_BUILD_TYPE=Release -DTORV_TESTS=OFF -DTORV_BENCH=OFF -DCMAKE_INSTALL_PREFIX=/usr
	cmake --build $(PACKAGE_BUILD) -j $(JOBS) --target torv
	cd $(PACKAGE_BUILD) && cpack -G DEB

clean:
	rm -rf $(BUILD) $(TEST_BUILD) $(FUZZ_BUILD) $(PACKAGE_BUILD)
