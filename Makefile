# Thin wrapper around CMake: `make example` builds the two programs and runs them on the
# bundled example data sets; `make install PREFIX=DIR` installs the programs and their man
# pages; `make test` builds everything and runs every test.
BUILD ?= build
JOBS ?= $(shell nproc)
PREFIX ?= /usr/local

.PHONY: deps configure build example install test sanitize tsan clang fuzz bench bench-quick clean

deps:
	.ci/install-deps

configure: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DPAIRSCREEN_WERROR=ON

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# Builds only the two programs it runs, and runs them in a scratch copy so that examples/
# stays clean: pairscreen on the text data set, pairscreen-mt on the PLINK fileset.
EXAMPLE_MT = --bfile study --out study --top 10 --report
example: configure
	cmake --build $(BUILD) -j $(JOBS) --target pairscreen pairscreen-mt
	rm -rf $(BUILD)/example-run && cp -r examples $(BUILD)/example-run
	cd $(BUILD)/example-run && ../src/pairscreen; test $$? -eq 1
	@echo "--- MarginalAssociation.txt (first 5 of $$(wc -l < $(BUILD)/example-run/MarginalAssociation.txt) lines)"
	@head -5 $(BUILD)/example-run/MarginalAssociation.txt
	@echo "--- AssociationRecords.txt"
	@cat $(BUILD)/example-run/AssociationRecords.txt
	@echo "--- cputime.txt"
	@cat $(BUILD)/example-run/cputime.txt; echo
	@echo "--- pairscreen-mt $(EXAMPLE_MT)  (in $(BUILD)/example-run/plink)"
	cd $(BUILD)/example-run/plink && ../../src/pairscreen-mt $(EXAMPLE_MT) --no-progress
	@echo "--- study.top.tsv (first 3 of 10 pairs; planted pairs: $$(sed 's/ /-/' examples/plink/planted.txt | paste -sd ' '))"
	@head -4 $(BUILD)/example-run/plink/study.top.tsv | cut -f 1-12
	@echo "--- written:"
	@for file in pairs.tsv top.tsv snps.tsv log report.html; do echo "  $(BUILD)/example-run/plink/study.$$file"; done
	@echo "Open the page in a browser: file://$(abspath $(BUILD))/example-run/plink/study.report.html"

# The programs, pairscreen-make-dataset and the man pages, into PREFIX (bin/, share/man/).
install: configure
	cmake --build $(BUILD) -j $(JOBS) --target installed-programs
	cmake --install $(BUILD) --prefix $(PREFIX)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

sanitize: deps
	cmake -S . -B $(BUILD)-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPAIRSCREEN_WERROR=ON \
	  -DPAIRSCREEN_SANITIZE=ON -DPAIRSCREEN_BUILD_BENCH=OFF
	cmake --build $(BUILD)-sanitize -j $(JOBS)
	cd $(BUILD)-sanitize && ctest --output-on-failure -j $(JOBS)

# The suite under ThreadSanitizer, for the threads of pairscreen-mt and of the tests. The
# address-space-limit tests are left out: ThreadSanitizer cannot start under such a limit.
# Reports from inside the MPI library are suppressed (.ci/tsan-suppressions).
tsan: deps
	cmake -S . -B $(BUILD)-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPAIRSCREEN_WERROR=ON \
	  -DPAIRSCREEN_TSAN=ON -DPAIRSCREEN_BUILD_BENCH=OFF
	cmake --build $(BUILD)-tsan -j $(JOBS)
	cd $(BUILD)-tsan && TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=$(CURDIR)/.ci/tsan-suppressions \
	  ctest --output-on-failure -j $(JOBS) -E "StorageFailure|AddressSpaceTooSmall"

# Both programs built with clang, warnings as errors, run on the example data set: they
# must print the same console lines (but the timings) and write the same result files.
clang: deps
	cmake -S . -B $(BUILD)-clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Release \
	  -DPAIRSCREEN_WERROR=ON -DPAIRSCREEN_BUILD_TESTS=OFF -DPAIRSCREEN_BUILD_BENCH=OFF
	cmake --build $(BUILD)-clang -j $(JOBS) --target pairscreen pairscreen-mt
	rm -rf $(BUILD)-clang/example-run $(BUILD)-clang/example-run-mt
	cp -r examples $(BUILD)-clang/example-run && cp -r examples $(BUILD)-clang/example-run-mt
	cd $(BUILD)-clang/example-run && ../src/pairscreen > console.txt; test $$? -eq 1
	cd $(BUILD)-clang/example-run-mt && ../src/pairscreen-mt --threads 4 > console.txt
	cd $(BUILD)-clang && grep -v cputime example-run/console.txt > console-literal.txt && \
	  grep -v cputime example-run-mt/console.txt > console-mt.txt && diff console-literal.txt console-mt.txt
	cd $(BUILD)-clang && for file in MarginalAssociation.txt AssociationRecords.txt; do \
	  cmp example-run/$$file example-run-mt/$$file || exit 1; done
	@echo "--- AssociationRecords.txt"
	@cat $(BUILD)-clang/example-run/AssociationRecords.txt

# Times every phase of a run, for the literal engine and the fast one on 1 thread and on
# all threads, at the default sizes, then prints the table of speed figures against their
# targets (bench/targets.sh); several minutes in all, see bench/README.md.
bench: build
	$(BUILD)/bench/whole_run_bench --json $(BUILD)/whole_run_bench.json
	bench/targets.sh $(BUILD)

# The same in tiny sizes, so that CI proves the benchmarks still run.
bench-quick: build
	$(BUILD)/bench/whole_run_bench --quick
	$(BUILD)/bench/micro_bench --benchmark_min_time=0.01
	$(BUILD)/bench/pair_kernels_bench --benchmark_min_time=0.01
	bench/targets.sh $(BUILD) --quick

# Feeds the whole program random data sets under the sanitizers (clang, libFuzzer): the
# literal parts against a reading of the format, and against the fast parts; half the
# time each (FUZZ_TARGET=input_fuzzer or differential_fuzzer for one alone).
FUZZ_SECONDS ?= 300
FUZZ_TARGET ?= all
fuzz: deps
	JOBS=$(JOBS) BUILD_FUZZ=$(BUILD)-fuzz fuzz/run-fuzzer $(FUZZ_SECONDS) $(FUZZ_TARGET)

clean:
	rm -rf $(BUILD) $(BUILD)-sanitize $(BUILD)-tsan $(BUILD)-clang $(BUILD)-fuzz
