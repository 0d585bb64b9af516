# The two commands a newcomer needs:
#   make run    set up, build, start the local content service with demo data, open the app
#   make test   set up, build, run every test
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: all bootstrap build test run clean

all: build

bootstrap:
	@scripts/bootstrap

build: bootstrap
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j$(JOBS)

test: build
	BUILD=$(BUILD) JOBS=$(JOBS) scripts/test

run: build
	BUILD=$(BUILD) scripts/run

clean:
	rm -rf $(BUILD) build-asan build-tsan
