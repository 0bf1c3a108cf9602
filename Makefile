# Thin front over the CMake presets.
.PHONY: deps build demo check bench asan clean

deps:
	scripts/setup.sh

build: deps
	cmake --preset dev
	cmake --build --preset dev

demo: build
	scripts/demo.sh build/dev/discvault

check: deps
	cmake --workflow --preset ci

# Options for bench/run.sh, e.g. make bench BENCH="-s 256,1024 -r 9"
bench: build
	bench/run.sh -p build/dev/discvault $(BENCH)

clean:
	rm -rf build
