# Everything a fresh Debian 12 machine needs: `make test`, `make demo`.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all deps configure build test demo bench asan tsan clean

all: build

deps:
	@tools/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# WHOLE=1: the whole scripted flight too (tools/whole-flight.sh).
demo: build
	@tools/demo.sh $(BUILD)
	@if [ -n "$(WHOLE)" ]; then tools/whole-flight.sh $(BUILD) $(BUILD)/whole-flight; fi

bench: deps
	@cmake -S . -B $(BUILD)-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DVT_BENCH=ON $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD)-bench -j $(JOBS) --target benchmarks
	@tools/bench.sh $(BUILD)-bench

# The whole suite under AddressSanitizer + UndefinedBehaviorSanitizer, and
# under ThreadSanitizer, each in a build directory of its own.
asan: deps
	@cmake -S . -B $(BUILD)-asan -G Ninja -DVT_ASAN=ON $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD)-asan -j $(JOBS)
	@cd $(BUILD)-asan && ctest --output-on-failure -j $(JOBS)

tsan: deps
	@cmake -S . -B $(BUILD)-tsan -G Ninja -DVT_TSAN=ON $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD)-tsan -j $(JOBS)
	@cd $(BUILD)-tsan && ctest --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD) $(BUILD)-bench $(BUILD)-asan $(BUILD)-tsan
