# Thin wrapper over CMake. `make run` opens torv on its built-in sample disk;
# `make test` builds with the sanitizers and runs every test.
BUILD      ?= build
TEST_BUILD ?= build-test
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)
GENERATOR  := $(shell command -v ninja >/dev/null 2>&1 && echo "-G Ninja")
PREFIX     ?= /usr/local

.PHONY: all build run test bench install clean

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

bench:
	@[ -f $(BUILD)/CMakeCache.txt ] || cmake -S . -B $(BUILD) $(GENERATOR) -DCMAKE_BUILD_TYPE=Release -DTORV_TESTS=OFF -DCMAKE_INSTALL_PREFIX=$(PREFIX)
	@cmake -S . -B $(BUILD) -DTORV_BENCH=ON >/dev/null
	cmake --build $(BUILD) -j $(JOBS)
	bench/run-all.sh $(BUILD)

install: build
	cmake --install $(BUILD)

clean:
	rm -rf $(BUILD) $(TEST_BUILD)
