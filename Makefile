# Thin wrapper around CMake: `make example` builds and runs pairscreen on the bundled
# example data set; `make test` builds everything and runs every test.
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: deps build example test sanitize fuzz bench bench-quick clean

deps:
	.ci/install-deps

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DPAIRSCREEN_WERROR=ON
	cmake --build $(BUILD) -j $(JOBS)

# Runs in a scratch copy so that examples/ stays clean.
example: build
	rm -rf $(BUILD)/example-run && cp -r examples $(BUILD)/example-run
	cd $(BUILD)/example-run && ../src/pairscreen; test $$? -eq 1
	@echo "--- MarginalAssociation.txt (first 5 of $$(wc -l < $(BUILD)/example-run/MarginalAssociation.txt) lines)"
	@head -5 $(BUILD)/example-run/MarginalAssociation.txt
	@echo "--- AssociationRecords.txt"
	@cat $(BUILD)/example-run/AssociationRecords.txt
	@echo "--- cputime.txt"
	@cat $(BUILD)/example-run/cputime.txt; echo

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

sanitize: deps
	cmake -S . -B $(BUILD)-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPAIRSCREEN_WERROR=ON \
	  -DPAIRSCREEN_SANITIZE=ON -DPAIRSCREEN_BUILD_BENCH=OFF
	cmake --build $(BUILD)-sanitize -j $(JOBS)
	cd $(BUILD)-sanitize && ctest --output-on-failure -j $(JOBS)

# Times every phase of a run, for the literal engine and the fast one on 1 thread and on
# all threads, at the default sizes (a few minutes); see bench/README.md.
bench: build
	$(BUILD)/bench/whole_run_bench --json $(BUILD)/whole_run_bench.json

# The same in tiny sizes, so that CI proves the benchmarks still run.
bench-quick: build
	$(BUILD)/bench/whole_run_bench --quick
	$(BUILD)/bench/micro_bench --benchmark_min_time=0.01
	$(BUILD)/bench/pair_kernels_bench --benchmark_min_time=0.01

# Feeds the whole program random data sets under the sanitizers (clang, libFuzzer).
FUZZ_SECONDS ?= 300
fuzz: deps
	fuzz/run-fuzzer $(FUZZ_SECONDS)

clean:
	rm -rf $(BUILD) $(BUILD)-sanitize build-fuzz
