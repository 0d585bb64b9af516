# The two commands a newcomer needs:
#   make run    set up, build, start the local content service with demo data, open the app
#   make test   set up, build, run every test
# and the quick loop while working:
#   make check  build, then the C++ and page unit tests (no sanitizers, no browser, no window)
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: all bootstrap build test check run package clean

all: build

bootstrap:
	@scripts/bootstrap

build: bootstrap
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j$(JOBS)

test: build
	BUILD=$(BUILD) JOBS=$(JOBS) scripts/test

check: build
	scripts/check-includes
	cmake --build $(BUILD) -j$(JOBS) --target tests-unit tests-frontend
	ctest --test-dir $(BUILD) --output-on-failure -j$(JOBS) -L 'unit|frontend'

run: build
	BUILD=$(BUILD) scripts/run

# The Debian package of the program, the service and the desktop files, in $(BUILD).
package: build
	cd $(BUILD) && cpack -G DEB

# Builds the fuzz targets with clang and runs each FUZZ_SECONDS (fuzz/README.md).
FUZZ_SECONDS ?= 60
.PHONY: fuzz
fuzz: bootstrap
	FUZZ_SECONDS=$(FUZZ_SECONDS) JOBS=$(JOBS) scripts/fuzz

# Runs every benchmark in bench/ against the binaries of $(BUILD), each after
# the other; fails when any target is missed. Figures go into bench/RESULTS.md.
.PHONY: bench
bench: build
	@status=0; for script in bench/*.mjs; do \
	  echo "== $$script"; \
	  BUILD=$(abspath $(BUILD)) QUORVEL_BIN=$(abspath $(BUILD))/src/main/quorvel \
	    QUORVEL_SERVICE_BIN=$(abspath $(BUILD))/service/quorvel-content-service node $$script || status=1; \
	done; exit $$status

# The Windows build, cross-compiled with mingw-w64, and its installer; its
# tests (`cmake --build $(WINDOWS_BUILD) --target tests-windows`) run under
# Wine with `ctest --test-dir $(WINDOWS_BUILD)`.
WINDOWS_BUILD ?= build-windows
.PHONY: windows
windows: bootstrap
	cmake -S . -B $(WINDOWS_BUILD) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(WINDOWS_BUILD) -j$(JOBS)

clean:
	rm -rf $(BUILD) build-asan build-tsan $(WINDOWS_BUILD)
