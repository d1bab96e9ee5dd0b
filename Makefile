# The two everyday commands: `make run` builds and starts the program,
# `make test` builds and runs every test (and compiles the benchmarks, so
# that they cannot rot; `make bench` builds them for measuring). Each installs
# the missing packages it needs first: `make run` those of
# scripts/packages.txt, `make test` and `make bench` those of
# scripts/test-packages.txt too.
# One job per core, but no more than one per 2 GiB of memory: sanitized
# test programs run side by side under ctest. The fuzz targets' own build,
# one step of the test build, takes the same job count from
# CMAKE_BUILD_PARALLEL_LEVEL.
JOBS ?= $(shell n=$$(nproc); m=$$(awk '/MemTotal/ {print int($$2 / 2097152)}' /proc/meminfo); [ "$$m" -ge 1 ] || m=1; [ "$$n" -lt "$$m" ] && echo $$n || echo $$m)
ARGS ?=

.PHONY: run test deps test-deps build bench clean

# What building and running need; the tests and benchmarks need more.
deps:
	@sh scripts/install-deps.sh

test-deps:
	@sh scripts/install-deps.sh --tests

build: deps
	@cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUENDRAL_TESTS=OFF >/dev/null
	@cmake --build build/release --target quendral -j $(JOBS)

run: build
	@./build/release/app/quendral $(ARGS)

test: test-deps
	@cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUENDRAL_SANITIZE=ON -DQUENDRAL_BENCH=ON >/dev/null
	@CMAKE_BUILD_PARALLEL_LEVEL=$(JOBS) cmake --build build/test -j $(JOBS)
	@cd build/test && ctest --output-on-failure -j $(JOBS) || { sh ../../scripts/test-failures.sh .; exit 1; }

bench: test-deps
	@cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUENDRAL_TESTS=OFF -DQUENDRAL_BENCH=ON >/dev/null
	@cmake --build build/bench -j $(JOBS)

clean:
	rm -rf build
