# make         builds build/orvantis, build/datatrim and build/gxhost
# make test    builds and runs every test
# make demo    makes a sample game in demo/, posts player commands, runs Orvantis, shows replies
# make bench   times Orvantis on large message bases (not part of make test)
# make install builds, then installs the programs, man pages and docs under PREFIX
#              (default /usr/local), inside DESTDIR when it is set
# make dist    builds the release packages into dist/ (see below)
# make test-dist  makes them, then installs and runs each package in a scratch root
BUILD ?= build
JOBS  ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=
PREFIX ?= /usr/local
DESTDIR ?=

.PHONY: all test demo bench install clean deps dist test-dist

all: $(BUILD)/Makefile
	cmake --build $(BUILD) -j $(JOBS)

$(BUILD)/Makefile: CMakeLists.txt
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)

test: all
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

demo: all
	./docs/demo.sh $(BUILD)

bench: all
	./bench/run.sh $(BUILD)

install: all
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

# What a sysop downloads, one package per target, each made by CPack in that target's build
# directory (which is reused: only what is packaged gets built) and copied into dist/:
# orvantis_VERSION_amd64.deb from $(BUILD)/.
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

dist: $(BUILD)/Makefile
	$(call package,$(BUILD),deb)

test-dist: dist
	bash tests/dist_test.sh . $(DIST) amd64

clean:
	rm -rf $(BUILD) demo $(DIST)
