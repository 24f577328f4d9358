# The two commands of the README, and the benchmarks.
BUILD ?= build
CMAKE_FLAGS ?=

.PHONY: run test bench build deps configure clean

deps:
	@scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD)

run: build
	@scripts/run $(BUILD)

# The whole suite runs inside a private session bus, so bus tests never touch the user's own.
test: build
	@dbus-run-session -- ctest --test-dir $(BUILD) --output-on-failure -j2

bench: build
	@dbus-run-session -- bench/run $(BUILD)

clean:
	@rm -rf $(BUILD)
