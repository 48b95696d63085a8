# The two commands of the README: `make run` and `make test`. Both set up what is missing first,
# and each step runs only when its inputs changed:
#   make run    builds the executable alone and opens the window (under Xvfb without a display)
#   make build  builds the executable alone: $(BUILD_DIR)/tavrin
#   make test   builds the executable and everything the tests need, then runs ctest
#   make bench  builds the benchmarks and runs them one after another (bench/run_benchmarks.sh)
#   make clean  removes the build tree and the client build
# Variables: BUILD_DIR, the CMake build tree (default: build); JOBS, the number of parallel
# compile and test jobs (default: the number of CPUs). Example: make test JOBS=4 BUILD_DIR=build-4
SHELL := /bin/bash
BUILD_DIR ?= build
JOBS ?= $(shell nproc)

APT_PACKAGES := build-essential cmake ninja-build pkg-config libsqlite3-dev sqlite3 \
  nlohmann-json3-dev libcurl4-openssl-dev libssl-dev libhowardhinnant-date-dev libexpected-dev \
  libwebkit2gtk-4.1-dev libgtk-3-dev libbrotli-dev libcpp-httplib-dev libgtest-dev libgmock-dev \
  libbenchmark-dev libicu-dev xvfb xauth webkit2gtk-driver clang libclang-rt-14-dev fonts-noto-cjk

# Everything under client/ that the client build reads: sources, configuration, lock file.
# Directories count too, so that a removed file also makes the build out of date.
CLIENT_INPUTS := $(shell find client -mindepth 1 \( -path client/node_modules -o -path client/dist \) \
  -prune -o -print)

.PHONY: setup deps client configure build test run bench clean
.DELETE_ON_ERROR:

setup: deps client/node_modules/.package-lock.json

# Installs only the Debian packages that are missing; nodejs and npm each when its command is.
# The frontend goes through env, as sudo drops the caller's environment.
deps:
	@missing=""; for p in $(APT_PACKAGES); do dpkg -s $$p >/dev/null 2>&1 || missing="$$missing $$p"; done; \
	command -v node >/dev/null 2>&1 || missing="$$missing nodejs"; \
	command -v npm >/dev/null 2>&1 || missing="$$missing npm"; \
	if [ -n "$$missing" ]; then \
	  echo "installing:$$missing"; \
	  SUDO=""; [ "$$(id -u)" = 0 ] || SUDO=sudo; \
	  $$SUDO apt-get update && $$SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y $$missing; \
	fi

client/node_modules/.package-lock.json: client/package-lock.json | deps
	cd client && npm ci --no-audit --no-fund

# The client build runs only when something under client/ is newer than its last output.
client/dist/index.html: $(CLIENT_INPUTS) client/node_modules/.package-lock.json | deps
	cd client && npm run build
	touch $@

client: setup client/dist/index.html

# Configures the build tree once; after that the build itself re-runs CMake when a CMake file
# changes.
$(BUILD_DIR)/CMakeCache.txt: | client
	cmake -S . -B $(BUILD_DIR) -G Ninja

configure: client $(BUILD_DIR)/CMakeCache.txt

build: configure
	cmake --build $(BUILD_DIR) --target tavrin -j $(JOBS)

test: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

# Without a display the window runs on a private Xvfb; Ctrl+C stops both and leaves nothing.
run: build
	@if [ -n "$$DISPLAY$$WAYLAND_DISPLAY" ]; then ./$(BUILD_DIR)/tavrin; \
	else echo "no display: the window runs under Xvfb, where nobody sees it; Ctrl+C stops it"; \
	  tools/run_headless.sh ./$(BUILD_DIR)/tavrin; fi

bench: configure
	cmake --build $(BUILD_DIR) --target bench_all -j $(JOBS)
	bench/run_benchmarks.sh $(BUILD_DIR)

clean:
	rm -rf $(BUILD_DIR) client/dist
