# The two commands of the README: `make run` and `make test`.
JOBS ?= $(shell nproc)
SYSROOT ?= $(CURDIR)/build/sysroot
HOST := build/run/tools/orvexcam/orvexcam

.PHONY: run test deps build-run build-test bench clean format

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

test: build-test
	ctest --preset test -j $(JOBS)

bench: build-run
	@for b in build/run/bench/*_bench; do [ -x "$$b" ] && "$$b"; done; true

format:
	@git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf build
