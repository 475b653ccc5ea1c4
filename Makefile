# The two commands of the README: `make run` and `make test`. Each installs what is missing.
# `make install` and `make uninstall` put the built program in place for this user, and take
# it away again (tools/install).
BUILD      ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
GENERATOR  := -G Ninja
JOBS       ?= $(shell nproc)
# make fuzz: seconds per target, targets at once, more libFuzzer flags (e.g. -runs=2000000),
# and which targets (default: all).
FUZZ_SECONDS ?= 60
FUZZ_PARALLEL ?= 4
FUZZ_FLAGS ?=
FUZZ_TARGETS ?=

.PHONY: all deps configure build run install uninstall test test-asan bench fuzz fuzz-build \
  format clean

all: build

deps:
	@scripts/install-deps.sh

$(BUILD)/build.ninja: CMakeLists.txt | deps
	cmake -S . -B $(BUILD) $(GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo

$(ASAN_BUILD)/build.ninja: CMakeLists.txt | deps
	cmake -S . -B $(ASAN_BUILD) $(GENERATOR) -DCMAKE_BUILD_TYPE=Debug \
	  -DNEREVO_SANITIZE=ON -DNEREVO_WITH_QT=OFF -DNEREVO_BUILD_BENCH=OFF

$(FUZZ_BUILD)/build.ninja: CMakeLists.txt | deps
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) $(GENERATOR) \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNEREVO_FUZZ=ON -DNEREVO_WITH_QT=OFF

configure: $(BUILD)/build.ninja

build: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

run: build
	$(BUILD)/src/app/nerevo $(ARGS)

install: build
	$(BUILD)/tools/install/nerevo-install install

uninstall: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS) --target nerevo-install
	$(BUILD)/tools/install/nerevo-install uninstall

fuzz-build: deps $(FUZZ_BUILD)/build.ninja
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target nerevo_fuzz

# The full suite, then the plain C++ libraries once more under ASan and UBSan, then the fuzz
# targets of the libFuzzer build over their seed corpora. That build needs clang; without it
# the seed corpora have still run through the plain driver in the other two.
test: build $(ASAN_BUILD)/build.ninja
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	scripts/run-tests.sh $(BUILD)
	scripts/run-tests.sh $(ASAN_BUILD)
	@if command -v clang++ >/dev/null 2>&1; then \
	  $(MAKE) --no-print-directory fuzz-build JOBS=$(JOBS) && scripts/run-tests.sh $(FUZZ_BUILD); \
	else echo "test: no clang++, so no libFuzzer build"; fi

bench: build
	@for b in $(BUILD)/bench/*_bench; do echo "== $$b"; $$b; done

# Each fuzz target for FUZZ_SECONDS; new inputs go to $(FUZZ_BUILD)/corpus/<target>.
fuzz: fuzz-build
	scripts/run-fuzz.sh $(FUZZ_BUILD) $(FUZZ_SECONDS) $(FUZZ_PARALLEL) "$(FUZZ_FLAGS)" $(FUZZ_TARGETS)

format:
	find src tests bench tools fuzz \( -name '*.h' -o -name '*.cpp' \) -print0 | xargs -0 -r clang-format -i

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD)
