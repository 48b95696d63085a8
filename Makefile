# The two commands of the README: `make run` and `make test`. Both set up what is missing first.
SHELL := /bin/bash
BUILD_DIR ?= build
JOBS ?= $(shell nproc)

APT_PACKAGES := build-essential cmake ninja-build pkg-config libsqlite3-dev sqlite3 \
  nlohmann-json3-dev libcurl4-openssl-dev libssl-dev libhowardhinnant-date-dev libexpected-dev \
  libwebkit2gtk-4.1-dev libgtk-3-dev libbrotli-dev libcpp-httplib-dev libgtest-dev libgmock-dev \
  libbenchmark-dev xvfb xauth webkit2gtk-driver clang libclang-rt-14-dev fonts-noto-cjk

.PHONY: setup deps client build test run bench clean

setup: deps client/node_modules/.package-lock.json

# Installs only the Debian packages that are missing; Node.js and npm only when there is no node.
deps:
	@missing=""; for p in $(APT_PACKAGES); do dpkg -s $$p >/dev/null 2>&1 || missing="$$missing $$p"; done; \
	command -v node >/dev/null 2>&1 || missing="$$missing nodejs npm"; \
	if [ -n "$$missing" ]; then \
	  echo "installing:$$missing"; \
	  SUDO=""; [ "$$(id -u)" = 0 ] || SUDO=sudo; \
	  $$SUDO apt-get update && DEBIAN_FRONTEND=noninteractive $$SUDO apt-get install -y $$missing; \
	fi

client/node_modules/.package-lock.json: client/package-lock.json
	cd client && npm ci --no-audit --no-fund

client: setup
	cd client && npm run build

build: client
	cmake -S . -B $(BUILD_DIR) -G Ninja
	cmake --build $(BUILD_DIR) -j $(JOBS)

test: build
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

run: build
	@if [ -n "$$DISPLAY$$WAYLAND_DISPLAY" ]; then ./$(BUILD_DIR)/tavrin; \
	else xvfb-run -a -s "-screen 0 1920x1080x24" ./$(BUILD_DIR)/tavrin; fi

bench: build
	cmake --build $(BUILD_DIR) --target bench_all -j $(JOBS)

clean:
	rm -rf $(BUILD_DIR) client/dist
