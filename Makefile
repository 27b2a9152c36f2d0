# The two commands a new user needs: `make run` and `make test`.
BUILD      ?= build
PICTURES   ?= samples
GENERATOR  := -G Ninja
JOBS       ?= $(shell nproc)

.PHONY: all deps build debug run test test-asan test-tsan fuzz bench clean

all: build

deps:
	@scripts/install-deps

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) $(GENERATOR) -DCMAKE_BUILD_TYPE=Release

build: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

run: build
	$(BUILD)/glimmerpix "$(PICTURES)"

test: build
	scripts/run-tests $(BUILD)

# Sanitizer passes: their own build folders, the same suite.
test-asan: deps
	cmake -S . -B build-asan $(GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGP_SANITIZE=address
	cmake --build build-asan -j $(JOBS)
	scripts/run-tests build-asan

test-tsan: deps
	cmake -S . -B build-tsan $(GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGP_SANITIZE=thread
	cmake --build build-tsan -j $(JOBS)
	scripts/run-tests build-tsan -L threads

fuzz: deps
	cmake -S . -B build-fuzz $(GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGP_FUZZ=ON \
	  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
	cmake --build build-fuzz -j $(JOBS)
	scripts/run-fuzzers build-fuzz

bench: build
	cmake --build $(BUILD) --target benchmarks -j $(JOBS)

clean:
	rm -rf $(BUILD) build-asan build-tsan build-fuzz
