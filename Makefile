# The two commands of the README, the benchmarks and the Debian package.
BUILD ?= build
CMAKE_FLAGS ?=
# Warnings are errors in CI and in our own builds (`make test WERROR=ON`), not for whoever
# builds Grubble with another compiler, which may warn where ours does not.
WERROR ?= OFF

.PHONY: run test bench benchmarks package build deps configure clean

deps:
	@scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja -DGRUBBLE_WERROR=$(WERROR) $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD)

run: build
	@scripts/run $(BUILD)

# The whole suite runs inside a private session bus, so bus tests never touch the user's own.
test: build
	@dbus-run-session -- ctest --test-dir $(BUILD) --output-on-failure -j2

# The benchmarks are built only here: `make test` does not wait for them.
benchmarks: build
	@cmake --build $(BUILD) --target benchmarks

bench: benchmarks
	@dbus-run-session -- bench/run $(BUILD)

# The Debian package: $(BUILD)/grubble_<version>_amd64.deb (packaging/ says what goes in).
package: build
	@cmake --build $(BUILD) --target package

clean:
	@rm -rf $(BUILD)

# Fuzzing, in a clang build of its own: every fuzz target for FUZZ_SECONDS, seeded from
# fuzz/corpus; new inputs and crashes land in $(FUZZ_BUILD)/fuzz-work (fuzz/run says where).
# Fails when a target finds a crash.
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
.PHONY: fuzz
fuzz: deps
	@cmake -S . -B $(FUZZ_BUILD) -G Ninja -DGRUBBLE_FUZZ=ON -DGRUBBLE_TESTS=OFF \
		-DGRUBBLE_BENCH=OFF -DCMAKE_CXX_COMPILER=clang++ $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(FUZZ_BUILD) --target fuzzers
	@FUZZ_SECONDS=$(FUZZ_SECONDS) fuzz/run $(FUZZ_BUILD)
