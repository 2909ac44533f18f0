# Set-up, build, run and test. `make run` and `make test` do everything,
# including installing what a fresh Debian machine lacks.

BUILD_DIR ?= build
ASAN_DIR ?= build-asan
JOBS ?= $(shell nproc)

.PHONY: deps frontend build run test test-format test-frontend test-unit test-asan test-e2e bench clean

deps:
	@scripts/deps.sh

frontend: deps
	npm run build

$(BUILD_DIR)/CMakeCache.txt:
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: frontend $(BUILD_DIR)/CMakeCache.txt
	cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	@scripts/run-app.sh $(BUILD_DIR)/quorvalent

test: build test-format test-frontend test-unit test-asan test-e2e

test-format:
	clang-format --dry-run -Werror $$(git ls-files 'src/*.cpp' 'src/*.h' 'tests/unit/*.cpp' 'tests/unit/*.h' 'tools/*.cpp')
	npm run --silent format:check
	npm run --silent lint

test-frontend:
	npm run --silent test:unit

test-unit: build
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)

test-asan: deps
	cmake -S . -B $(ASAN_DIR) -DCMAKE_BUILD_TYPE=Debug -DQUORVALENT_SANITIZE=ON -DQUORVALENT_BUILD_APP=OFF
	cmake --build $(ASAN_DIR) -j $(JOBS) --target qv_unit_tests
	ASAN_OPTIONS=detect_leaks=0 ctest --test-dir $(ASAN_DIR) --output-on-failure -j $(JOBS)

test-e2e: build
	npm run --silent test:e2e

bench: build
	node bench/startup.mjs
	node bench/http-stream.mjs
	node bench/workbench.mjs

clean:
	rm -rf $(BUILD_DIR) $(ASAN_DIR) dist
