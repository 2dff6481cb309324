# SPDX-License-Identifier: Apache-2.0
# The two commands of the README. Both install what is missing first.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
# Warnings are errors in every build the Makefile makes, as in CI; WERROR=OFF for a compiler
# that warns about more than ours does.
WERROR ?= ON

.PHONY: deps build run test test-sanitize bench bench-store clean

deps:
	@scripts/install-deps

build: deps
	@cmake -S . -B $(BUILD_DIR) -G Ninja -DKORVEL_WERROR=$(WERROR) $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	@scripts/run-server $(BUILD_DIR)

test: build
	@scripts/run-tests $(BUILD_DIR)

# The libraries, the server and their tests with AddressSanitizer and UndefinedBehaviorSanitizer.
SANITIZE_DIR ?= build-sanitize
# The PAM tests preload a PAM double ahead of the sanitizer runtime; test discovery runs the
# programs during the build, so the build needs these options too.
SANITIZE_ENV = ASAN_OPTIONS=detect_leaks=1:verify_asan_link_order=0 UBSAN_OPTIONS=print_stacktrace=1
# The PAM double loads libpam with RTLD_DEEPBIND, which the sanitizer runtime cannot serve;
# those cases run in the plain suite only.
SANITIZE_SKIP = Pam(Login)?Test\.
test-sanitize: deps
	@cmake -S . -B $(SANITIZE_DIR) -G Ninja -DKORVEL_GUI=OFF -DKORVEL_SANITIZE=ON -DKORVEL_WERROR=$(WERROR) -DCMAKE_BUILD_TYPE=Debug >/dev/null
	@$(SANITIZE_ENV) cmake --build $(SANITIZE_DIR) -j $(JOBS)
	@$(SANITIZE_ENV) scripts/run-tests $(SANITIZE_DIR) -E '$(SANITIZE_SKIP)'

# The server benchmark (not part of the tests): BENCH_FLAGS=--quick for a short run.
BENCH_FLAGS ?=
bench: deps
	@tools/korvel-bench/run-bench $(BUILD_DIR) $(BENCH_FLAGS)

# The personal store benchmark (not part of the tests): STORE_BENCH_FLAGS=--runs 5 for a short run.
STORE_BENCH_FLAGS ?=
bench-store: build
	@$(BUILD_DIR)/tools/korvel-bench/korvel-store-bench $(STORE_BENCH_FLAGS)

clean:
	rm -rf $(BUILD_DIR) $(SANITIZE_DIR)
