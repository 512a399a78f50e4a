# The commands of the README: `make run`, `make test`, `make bench` and `make fuzz`.
# JOBS: the build (and test) jobs of every target that builds, `make bench` included (`make bench JOBS=3` on a
# shared machine); all the processors by default.
JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 60
FUZZ_JOBS ?= 6
SYSROOT ?= $(CURDIR)/build/sysroot
HOST := build/run/tools/orvexcam/orvexcam

.PHONY: run test deps build-run build-test bench fuzz build-fuzz tsan soak clean format

deps:
	@bash scripts/install-deps.sh

build-run: deps
	cmake --preset run
	cmake --build --preset run -j $(JOBS)

build-test: deps
	cmake --preset test
	cmake --build --preset test -j $(JOBS)

run: build-run
	ORVEX_SYSROOT=$(SYSROOT) $(HOST) prepare
	ORVEX_SYSROOT=$(SYSROOT) $(HOST) info
	ORVEX_SYSROOT=$(SYSROOT) $(HOST) streams
	ORVEX_SYSROOT=$(SYSROOT) $(HOST) controls
	ORVEX_SYSROOT=$(SYSROOT) $(HOST) stream --frames 90 --out build/out --photo

# The soak on the optimised host: a seeded random sequence of sessions, one line every 10,000 frames, a flat RSS.
SOAK_FRAMES ?= 100000
SOAK_SEED ?= 1
soak: build-run
	ORVEX_SYSROOT=$(SYSROOT) $(HOST) prepare
	ORVEX_SYSROOT=$(SYSROOT) $(HOST) soak frames=$(SOAK_FRAMES) seed=$(SOAK_SEED)

test: build-test
	ctest --preset test -j $(JOBS)

# Every benchmark program, then the table of their summary lines (build/run/bench/summary.txt keeps the lines).
bench: build-run
	@rm -f build/run/bench/summary.txt
	@for b in build/run/bench/*_bench; do [ -x "$$b" ] || continue; \
	  { "$$b" 2>&1 || echo "bench: $$(basename $$b) any failed (the program exited with status $$?)"; } | \
	    awk -v f=build/run/bench/summary.txt '{ print; l = $$0; gsub(/\033\[[0-9;]*m/, "", l) } \
	    l ~ /^bench: / { print l >> f }'; done
	@echo
	@bash scripts/bench-table.sh build/run/bench/summary.txt || true

# The threaded test programs (platform work queues and waits, transform, pins, HAL, 3A controller, extension object)
# under ThreadSanitizer; a reported race fails its test.
# The race detector over the threaded test programs, then the e2e cells that take the transform's road (the host
# and the library built with it: stream, record, photo, controls, a photo sequence, start-stop at both rates, and the
# dropped frame, failed or late command and removed camera faults). Every report of every process goes to a file
# under build/tsan/reports; the last line says whether there was any.
TSAN_E2E := ^(StreamHostTest\.(PreviewSessionDeliversEveryFrameWithMetadataAndAPicture|PreviewAndRecordRunOnThePsysDevice|PhotoWhileStreamingIsAJpegWithExifAndAThumbnail)|FaultHostTest\.(ADroppedFrameIsOneFrameLessAndTheStreamGoesOn|ARemovedCameraEndsTheStreamAndShutsDownClean|AFailedPsysCommandDropsItsFrameAndALateOneIsWaitedFor)|StreamControlsTest\.ZoomAndFlipComeOutOfTheTransformOnFramesFromThePsysDevice|Stream3aHostTest\.StartStopStartAtThirtyAndSixtyConvergesAfterEachStart|StreamSequenceTest\.AFixedRateSequenceGivesAPhotoAFrame)$$
TSAN_REPORTS := $(CURDIR)/build/tsan/reports
tsan: deps
	cmake --preset tsan
	cmake --build --preset tsan -j $(JOBS)
	@rm -rf $(TSAN_REPORTS) && mkdir -p $(TSAN_REPORTS)
	@export TSAN_OPTIONS="log_path=$(TSAN_REPORTS)/report $$TSAN_OPTIONS"; \
	  ctest --test-dir build/tsan -L '^(platform|mft|pins|hal|ctrl3a|features)$$' -j $(JOBS) --output-on-failure --timeout 600; \
	  units=$$?; \
	  ctest --test-dir build/tsan -L '^e2e$$' -R '$(TSAN_E2E)' -j $(JOBS) --output-on-failure --timeout 1500; \
	  e2e=$$?; \
	  n=$$(cat $(TSAN_REPORTS)/report.* 2>/dev/null | grep -c '^WARNING: ThreadSanitizer'); \
	  if [ "$$n" -eq 0 ]; then echo "tsan: no report"; else echo "tsan: $$n report(s) in $(TSAN_REPORTS)"; fi; \
	  [ "$$n" -eq 0 ] && [ $$units -eq 0 ] && [ $$e2e -eq 0 ]

build-fuzz:
	@bash scripts/install-deps.sh fuzz
	cmake --preset fuzz
	cmake --build --preset fuzz -j $(JOBS)

# Each fuzz target for FUZZ_SECONDS; new corpus entries and any failing input stay under build/fuzz/.
fuzz: build-fuzz
	FUZZ_SECONDS=$(FUZZ_SECONDS) FUZZ_JOBS=$(FUZZ_JOBS) bash scripts/fuzz.sh

format:
	@git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf build
