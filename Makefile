# Thin front over the CMake presets.
.PHONY: deps build demo check bench asan clean

deps:
	scripts/setup.sh

build: deps
	cmake --preset dev
	cmake --build --preset dev

# The demo needs only the program and the disc author, not the tests.
demo: deps
	cmake --preset dev
	cmake --build --preset dev --target discvault disc_author
	scripts/demo.sh build/dev/discvault

check: fuzz-deps
	cmake --workflow --preset ci
	cmake --workflow --preset asan
	cmake --workflow --preset fuzz

# fuzz-deps installs the default packages, clang for the fuzz build and the
# symbolizer that names the frames of a crash (llvm-14).
# make fuzz FUZZ_SECONDS=1200: every libFuzzer target, side by side.
.PHONY: fuzz fuzz-deps
FUZZ_SECONDS ?= 60
fuzz-deps:
	DISCVAULT_SETUP_EXTRA="clang-14 libclang-rt-14-dev llvm-14" scripts/setup.sh

fuzz: fuzz-deps
	cmake --preset fuzz
	cmake --build --preset fuzz
	fuzz/fuzz_all.sh build/fuzz $(FUZZ_SECONDS)

# Options for bench/run.sh, e.g. make bench BENCH="-s 256,1024 -r 9"
bench: build
	bench/run.sh -p build/dev/discvault $(BENCH)

clean:
	rm -rf build
