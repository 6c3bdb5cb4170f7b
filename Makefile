# The two commands of the project: `make run` builds (if needed) and starts the program in its
# installation folder; `make test` sets up and runs every test.
BUILD ?= build

.PHONY: run build test fuzz

build:
	@[ -f $(BUILD)/build.ninja ] || [ -f $(BUILD)/Makefile ] || \
	  cmake -S . -B $(BUILD) $$(command -v ninja >/dev/null && echo -G Ninja) -DKVPRIEST_TESTS=OFF
	cmake --build $(BUILD)

run: build
	cd $(BUILD)/installation && ./kvpriest

test:
	bash scripts/test.sh

# Every fuzz target for FUZZ_SECONDS seconds each (default 60), with clang's libFuzzer.
fuzz:
	bash tests/fuzz/run.sh
