# SPDX-License-Identifier: MIT
# The commands of the project: `make run` installs what it needs (as root; otherwise it names the
# command), builds (if needed) and starts kvpriest through its launcher, in the user's own folder;
# `make test` sets up and runs every test; `make deb` builds the Debian package; `make install`
# installs under PREFIX, `make uninstall` removes what it installed; `make fuzz` runs the fuzz
# targets; `make screenshots` makes the README's pictures of the program in a real xterm; `make
# web` builds the page for the browser, build/web/kvpriest.html; `make test-fresh` tries `make
# run` and `make test` on a new minimal Debian system; `make bench` runs every benchmark.
BUILD ?= build
PREFIX ?= /usr/local

.PHONY: run build test test-fresh deb install uninstall fuzz screenshots web web-screenshots bench

build:
	@[ -f $(BUILD)/build.ninja ] || [ -f $(BUILD)/Makefile ] || \
	  cmake -S . -B $(BUILD) $$(command -v ninja >/dev/null && echo -G Ninja) -DKVPRIEST_TESTS=OFF -DKVPRIEST_BENCH=OFF
	cmake --build $(BUILD)

# The set-up runs first, on its own: nothing is built when it fails.
run:
	@bash scripts/run-setup.sh
	@$(MAKE) --no-print-directory build
	$(BUILD)/bin/kvpriest

test:
	bash scripts/test.sh

# The README's commands as a newcomer runs them, on a minimal Debian system made for the run
# (FRESH_RELEASE=bookworm, the default, or trixie); as root.
test-fresh:
	bash scripts/test-fresh.sh

deb: build
	@command -v dpkg-shlibdeps >/dev/null || \
	  { echo "make deb needs dpkg-shlibdeps: apt-get install dpkg-dev" >&2; exit 1; }
	cd $(BUILD) && cpack -G DEB

# A PREFIX of ~/... that no shell expanded (sh, or quoted) is the home folder's, never a folder "~".
install: build
	cmake --install $(BUILD) --prefix "$(patsubst ~/%,$(HOME)/%,$(PREFIX))"

# What the last `make install` from this build folder put in place (build/install_record.txt).
uninstall:
	cmake --build $(BUILD) --target uninstall

# Every benchmark in one run, each figure beside its target at the end (build-bench, Release).
bench:
	bash bench/run.sh

# Every fuzz target for FUZZ_SECONDS seconds each (default 60), with clang's libFuzzer.
fuzz:
	bash tests/fuzz/run.sh

# The README's pictures (doc/screen_*.png): the program in an xterm on a private X display.
screenshots: build
	bash scripts/screenshots.sh $(BUILD)

# The page for the browser: one file, the index core compiled by emcc (apt-get install emscripten).
web:
	bash scripts/build_web.sh $(BUILD)/web

# Pictures of the page (light and dark, 375 and 1280 px, 200% zoom) in build/web/screenshots, and
# the README's, doc/web_page.png, in headless Chromium.
web-screenshots: web
	/usr/bin/python3 scripts/web_screenshots.py $(BUILD)/web/kvpriest.html $(BUILD)/web/screenshots
	cp $(BUILD)/web/screenshots/web_1280_light.png doc/web_page.png
