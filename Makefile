# Pass Chain: the two everyday commands are `make play` and `make test`.
# Every target installs missing Debian packages first (scripts/setup, fast when all are there).

BUILD_DIR   ?= build
JOBS        ?= $(shell nproc)
CMAKE_FLAGS ?=
# The sanitized test build: clang (it compiles the instrumented code in half gcc's time),
# AddressSanitizer and UndefinedBehaviorSanitizer, unoptimised, tests only.
SANITIZE_DIR ?= build-sanitize
# intercept_tls_get_addr=0: this glibc's dynamic TLS blocks (libraries the graphics and video
# stacks load at run time) make the leak checker of clang 14 read a bad address at exit now and then.
SANITIZE_ENV := ASAN_OPTIONS=detect_leaks=1:intercept_tls_get_addr=0:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=1 \
                UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
                LSAN_OPTIONS=suppressions=$(CURDIR)/scripts/lsan.supp:print_suppressions=0

# The level balance report on the shipped layouts: the bot plays each one BALANCE_N times as
# every player type (500 gives win rates within about ±4 %), seed BALANCE_SEED. BALANCE_BASE,
# an earlier balance.json, marks each layout of each player type harder, easier or the same.
BALANCE_N    ?= 500
BALANCE_SEED ?= 1
BALANCE_DIR  ?= $(CURDIR)/out
BALANCE_BASE ?=

# What `make play` runs once the game is built: the game against the local studio server, in a
# window where there is a display, otherwise headless with the bot and offscreen screenshots.
PLAY_ARGS ?=
PLAY_CMD  ?= BUILD_DIR=$(BUILD_DIR) ./scripts/play $(PLAY_ARGS)

.PHONY: all setup configure build build-play test sanitize play bench balance clean

all: build

setup:
	@./scripts/setup

configure: setup
	cmake -S . -B $(BUILD_DIR) $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

# What `make play` runs and nothing else: the game (with the sounds it renders at build time)
# and the studio server; the tests and benchmarks are left to `make build` and `make test`.
build-play: configure
	cmake --build $(BUILD_DIR) -j $(JOBS) --target passchain studio-server

test: build
	ctest --test-dir $(BUILD_DIR) --output-on-failure --timeout 120 -j $(JOBS)

# Every test again, built with the sanitizers in $(SANITIZE_DIR).
sanitize: setup
	CC=clang CXX=clang++ cmake -S . -B $(SANITIZE_DIR) -DPASSCHAIN_SANITIZE=ON -DPASSCHAIN_BENCH=OFF $(CMAKE_FLAGS)
	$(SANITIZE_ENV) cmake --build $(SANITIZE_DIR) -j $(JOBS) --target passchain_tests
	$(SANITIZE_ENV) ctest --test-dir $(SANITIZE_DIR) --output-on-failure --timeout 300 -j $(JOBS)

play: build-play
	$(PLAY_CMD)

balance: build
	$(BUILD_DIR)/passchain --headless --balance $(BALANCE_N) --seed $(BALANCE_SEED) --assets $(CURDIR)/assets --report $(BALANCE_DIR) $(if $(BALANCE_BASE),--compare '$(BALANCE_BASE)')

bench: setup
	cmake -S . -B $(BUILD_DIR) $(CMAKE_FLAGS) -DPASSCHAIN_BENCH=ON
	cmake --build $(BUILD_DIR) -j $(JOBS)
	./scripts/bench $(BUILD_DIR)

clean:
	rm -rf $(BUILD_DIR) $(SANITIZE_DIR)
