# Pass Chain: the two everyday commands are `make play` and `make test`.
# Every target installs missing Debian packages first (scripts/setup, fast when all are there).

BUILD_DIR   ?= build
JOBS        ?= $(shell nproc)
CMAKE_FLAGS ?=

# What `make play` runs once the game is built: the game against the local studio server, in a
# window where there is a display, otherwise headless with the bot and offscreen screenshots.
PLAY_ARGS ?=
PLAY_CMD  ?= BUILD_DIR=$(BUILD_DIR) ./scripts/play $(PLAY_ARGS)

.PHONY: all setup configure build test play bench clean

all: build

setup:
	@./scripts/setup

configure: setup
	cmake -S . -B $(BUILD_DIR) $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

test: build
	ctest --test-dir $(BUILD_DIR) --output-on-failure --timeout 120 -j8

play: build
	$(PLAY_CMD)

bench: setup
	cmake -S . -B $(BUILD_DIR) $(CMAKE_FLAGS) -DPASSCHAIN_BENCH=ON
	cmake --build $(BUILD_DIR) -j $(JOBS)
	./scripts/bench $(BUILD_DIR)

clean:
	rm -rf $(BUILD_DIR)
