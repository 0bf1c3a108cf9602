# Thin front over the CMake presets.
.PHONY: deps build demo check asan clean

deps:
	scripts/setup.sh

build: deps
	cmake --preset dev
	cmake --build --preset dev

demo: build
	scripts/demo.sh build/dev/discvault

check: deps
	cmake --workflow --preset ci

clean:
	rm -rf build
