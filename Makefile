# make         builds build/orvantis, build/datatrim and build/gxhost
# make test    builds and runs every test
# make demo    makes a sample game in demo/, posts player commands, runs Orvantis, shows replies
# make bench   times Orvantis on large message bases (not part of make test)
# make install builds, then installs the programs, man pages and docs under PREFIX
#              (default /usr/local), inside DESTDIR when it is set
BUILD ?= build
JOBS  ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=
PREFIX ?= /usr/local
DESTDIR ?=

.PHONY: all test demo bench install clean deps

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

clean:
	rm -rf $(BUILD) demo
