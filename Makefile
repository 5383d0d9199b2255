# Front door: `make` builds, `make run` starts the system, `make test` runs every test.
BUILD_DIR ?= build
CMAKE_FLAGS ?=
JOBS ?= $(shell nproc)

.PHONY: all build run test clean

all: build

$(BUILD_DIR)/CMakeCache.txt:
	cmake -S . -B $(BUILD_DIR) $(CMAKE_FLAGS)

build: $(BUILD_DIR)/CMakeCache.txt
	cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	$(BUILD_DIR)/seglisp

test: build
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD_DIR)

# The libFuzzer targets, built with clang into build-fuzz/tests/fuzz/ (see tests/fuzz/run).
FUZZ_DIR ?= build-fuzz
FUZZ_CXX ?= $(shell command -v clang++-14 || command -v clang++)

.PHONY: fuzz
fuzz:
	[ -f $(FUZZ_DIR)/CMakeCache.txt ] || cmake -S . -B $(FUZZ_DIR) -DSEGLISP_FUZZ=ON \
	  -DCMAKE_CXX_COMPILER=$(FUZZ_CXX) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(FUZZ_DIR) -j $(JOBS) --target fuzz

# Paired timing of the system against PicoLisp, newLISP and CLISP (bench/peers/).
.PHONY: bench-peers
bench-peers: build
	python3 bench/peers/run.py --seglisp $(BUILD_DIR)/seglisp $(BENCH_ARGS)
