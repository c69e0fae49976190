# make         builds build/orvantis, build/datatrim and build/gxhost
# make test    builds and runs every test
# make demo    makes a sample game in demo/, posts player commands, runs Orvantis, shows replies
# make bench   times Orvantis on large message bases (not part of make test)
# make install builds, then installs the programs (stripped of their debugging symbols), man
#              pages and docs under PREFIX (default /usr/local), inside DESTDIR when it is set
# make dist    builds the release packages into dist/: .deb for amd64 and arm64, .zip for Windows
# make test-dist  makes them, then installs and runs each package in a scratch root
# make test-aarch64   cross-builds for Linux aarch64 in build-aarch64/, runs every test under qemu
# make test-windows   cross-builds for Windows x64 in build-windows/, runs every test under wine
# make compare-platforms  the same night by the three builds above, compared byte for byte
# BUILD=DIR builds in DIR instead of build/; CMAKE_FLAGS="-D..." go to cmake, and a build
# directory given other CMAKE_FLAGS than it was configured with is configured again
BUILD ?= build
JOBS  ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=
PREFIX ?= /usr/local
DESTDIR ?=

.PHONY: all test demo bench install clean deps dist test-dist test-aarch64 test-windows

all: $(BUILD)/Makefile
	cmake --build $(BUILD) -j $(JOBS)

# Each build directory keeps in configured-with the cmake command that last configured it, and
# make runs cmake on it again when that is another command than the one make would run now.
# The build directory of make, make test and make demo is checked only when make is given
# CMAKE_FLAGS (on the command line or in the environment); without, it is used as it was
# configured (cmake configures it again itself when CMakeLists.txt changes, with the flags it
# was given). The cross builds' directories are always checked, so that they always build with
# their own flags. A flag left out of CMAKE_FLAGS keeps the value the cache holds.
CONFIGURE = cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)
CROSS_FLAGS = -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVANTIS_WERROR=ON $(CMAKE_FLAGS)
CONFIGURE_AARCH64 = cmake -S . -B build-aarch64 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-aarch64.cmake $(CROSS_FLAGS)
CONFIGURE_WINDOWS = cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw64.cmake $(CROSS_FLAGS)

# $(call stale,DIR,COMMAND): FORCE when DIR was last configured by another command than
# COMMAND (or by none that make knows of), else nothing.
same = $(and $(findstring $(1),$(2)),$(findstring $(2),$(1)))
stale = $(if $(call same,$(file <$(1)/configured-with),$(2)),,FORCE)
flags_given = $(filter-out file,$(origin CMAKE_FLAGS))
# $(call configure,COMMAND): the recipe of DIR/Makefile. DIR/configured-with is written only
# once COMMAND has succeeded: a configure step that fails may have changed the cache.
define configure
	@rm -f $(@D)/configured-with
	$(1)
	@printf '%s\n' '$(subst ','\'',$(1))' >$(@D)/configured-with
endef

.PHONY: FORCE
$(BUILD)/Makefile: $(if $(flags_given),$(call stale,$(BUILD),$(CONFIGURE)))
	$(call configure,$(CONFIGURE))

test: all
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

demo: all
	./docs/demo.sh $(BUILD)

bench: all
	JOBS=$(JOBS) ./bench/run.sh $(BUILD)

install: all
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)" --strip

# What a sysop downloads, one package per target, each made by CPack in that target's build
# directory (which is reused: only what is packaged gets built) and copied into dist/:
# orvantis_VERSION_amd64.deb from $(BUILD)/, orvantis_VERSION_arm64.deb from build-aarch64/ and
# orvantis-VERSION-windows-x64.zip from build-windows/ (the build directories of make test,
# test-aarch64 and test-windows).
DIST = dist

# $(call package,BUILD_DIR,EXTENSION): builds what is packaged in BUILD_DIR, packs it and copies
# the package (the one file .EXTENSION) to dist/.
define package
	cmake --build $(1) -j $(JOBS) --target packaged_files
	rm -rf $(1)/package
	cpack --config $(1)/CPackConfig.cmake -B $(abspath $(1))/package >$(1)/cpack.log || { cat $(1)/cpack.log; exit 1; }
	mkdir -p $(DIST)
	cp $(1)/package/*.$(2) $(DIST)/
endef

dist: $(BUILD)/Makefile build-aarch64/Makefile build-windows/Makefile
	$(call package,$(BUILD),deb)
	$(call package,build-aarch64,deb)
	$(call package,build-windows,zip)

# The zip's programs run in the wine prefix of make test-windows (made there if missing).
test-dist: export WINEPREFIX = $(abspath build-windows)/wineprefix
test-dist: dist
	bash tests/dist_test.sh . $(DIST)

# The cross builds always treat warnings as errors (CROSS_FLAGS above), given CMAKE_FLAGS or
# not. wine keeps its state (a fresh one is made on its first start) in the build directory,
# not in the home directory.
build-aarch64/Makefile: $(call stale,build-aarch64,$(CONFIGURE_AARCH64))
	$(call configure,$(CONFIGURE_AARCH64))
build-windows/Makefile: $(call stale,build-windows,$(CONFIGURE_WINDOWS))
	$(call configure,$(CONFIGURE_WINDOWS))

test-aarch64: build-aarch64/Makefile
	cmake --build build-aarch64 -j $(JOBS)
	cd build-aarch64 && ctest --output-on-failure -j $(JOBS)

# The wine prefix is made first, on its own (about ten seconds). Then one wine server stays up
# from the build (which lists the tests by running them) to the end of the tests: a program
# started just as an idle server shuts down can fail to start. wine's own background services
# are started with it, their output nowhere: started later, by a test program, they would
# hold its output open as long as the server lives. Even so, wine now and then fails to start
# one of the many test programs started side by side (it ends at once, with no output at all):
# a test that fails is run once more, so that only a test that fails twice fails the target.
test-windows: export WINEPREFIX = $(abspath build-windows)/wineprefix
test-windows: build-windows/Makefile
	[ -e "$$WINEPREFIX/system.reg" ] || { WINEDEBUG=-all wineboot -i && wineserver -w; }
	wineserver -p && WINEDEBUG=-all wine cmd /c exit </dev/null >/dev/null 2>&1
	status=0; cmake --build build-windows -j $(JOBS) && \
	  (cd build-windows && ctest --output-on-failure --repeat until-pass:2 -j $(JOBS)) || status=$$?; \
	  wineserver -k; exit $$status

# Needs build/, build-aarch64/ and build-windows/ made (by make, test-aarch64 and test-windows).
.PHONY: compare-platforms
compare-platforms:
	bash tests/cross_compare.sh $(BUILD) build-aarch64 build-windows

clean:
	rm -rf $(BUILD) build-aarch64 build-windows demo $(DIST)
