# The two set-up commands of the README, and a few conveniences.
#   make run    install what is missing, build Release, start camclient on the
#               local test bed (DEPLOYMENT=FILE or ARGS="--deployment FILE":
#               against that cloud instead, with no test bed)
#   make test   install what is missing, build with ASan+UBSan, run every test
#   make bench  build the benchmarks in Release and print their figures
JOBS ?= $(shell nproc)
ARGS ?=
DEPLOYMENT ?=

.PHONY: deps run test bench release clean

deps:
	@bash scripts/install-deps.sh

release: deps
	@cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DCAMCLIENT_TESTS=OFF >/dev/null
	@cmake --build build/release -j $(JOBS)

run: release
	@bash scripts/run-client.sh build/release/bin $(if $(DEPLOYMENT),--deployment $(DEPLOYMENT)) $(ARGS)

test: deps
	@bash scripts/run-tests.sh

bench: deps
	@bash scripts/run-benchmarks.sh

clean:
	rm -rf build
