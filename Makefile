# The front door: `make demo` runs the door on the example node in this
# terminal, `make test` builds and runs every test; `make test-sanitize`
# runs them built with the address, leak and undefined-behaviour
# sanitizers, `make fuzz` runs every fuzz target (both in folders of their
# own, never in build/).
BUILD ?= build
JOBS ?= $(shell nproc)
PREFIX ?= /usr/local

# Debian packages the build and the tests need (clang with its libFuzzer
# and sanitizer runtimes, and llvm's symbolizer, for the fuzz targets).
PACKAGES = g++ cmake make pkg-config libncurses-dev libtelnet-dev \
           libgtest-dev libgmock-dev libbenchmark-dev tmux telnet python3-pyte \
           clang libclang-rt-dev llvm dpkg-dev debhelper lintian

# The real-share test: User-Mode-Linux guests with the kernel NFS server and
# clients, Samba and the cifs client (see tests/shares/run.py). ROUNDS and
# DOORS (doors on each client) set its size; CIFS_OPTIONS are the SMB mount's
# options; BUILD may name another build.
SHARES_PACKAGES = user-mode-linux nfs-kernel-server nfs-common rpcbind samba cifs-utils \
                  kmod iproute2 e2fsprogs python3
ROUNDS ?= 3
DOORS ?= 10
CIFS_OPTIONS ?= closetimeo=0

# Sanitizer and fuzzing builds. FUZZ_SECONDS is each target's time;
# FUZZ_TARGETS names some of them (default: all, see fuzz/targets/).
SANITIZE_BUILD ?= build-sanitize
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_TARGETS ?=
SANITIZERS = address,undefined
# -O1 as the sanitizers' own guides advise: clear reports, quicker builds.
SANITIZE_CMAKE = -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g -DNDEBUG" \
                 -DQUOTIX_SANITIZE=$(SANITIZERS)
SANITIZER_ENV = ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1

# The demo: a scratch copy of the example node, and which caller to seat.
# CALLER=USERS.SYS is over its ratio, CALLER=USERS-WITHIN.SYS within it.
NODE = examples/node1
DEMO_DIR ?= $(BUILD)/demo-node
CALLER ?= USERS.SYS
DEMO_PORT ?= 2323
DEMO_LINE_OPTS ?= ,utf8
BIN = $(abspath $(BUILD))

.PHONY: all deps build door test test-package test-sanitize test-shares fuzz bench install uninstall deb clean demo demo-telnet examples

all: build

# Installs the Debian packages of a list that are not installed yet.
define install_missing
	@missing=""; for p in $(1); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q 'install ok installed' || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  echo "Installing missing Debian packages:$$missing"; \
	  SUDO=""; [ "$$(id -u)" -ne 0 ] && SUDO=sudo; \
	  $$SUDO apt-get update -qq && $$SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $$missing; \
	fi
endef

deps:
	$(call install_missing,$(PACKAGES))

$(BUILD)/CMakeCache.txt: | deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

# Just the door and the tools, for the demos.
door: deps $(BUILD)/CMakeCache.txt
	@cmake --build $(BUILD) -j $(JOBS) --target quotix mkpcbsys mkusersys mkdoorsys

# The Debian package test builds the whole tree once more (make deb), so
# it has a target of its own: make test-package, which CI runs too.
PACKAGE_TESTS = ^Package\.

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 300 -E '$(PACKAGE_TESTS)'

test-package: build
	cd $(BUILD) && ctest --output-on-failure --timeout 900 -R '$(PACKAGE_TESTS)'

# The door on NFSv3, NFSv4.2 and SMB 3.1.1 between three guest machines
# (needs root: it makes a network namespace and tap devices of its own).
test-shares: door
	$(call install_missing,$(SHARES_PACKAGES))
	tests/shares/run.sh $(BUILD) --rounds $(ROUNDS) --doors $(DOORS) --cifs-options "$(CIFS_OPTIONS)"

$(SANITIZE_BUILD)/CMakeCache.txt: | deps
	cmake -S . -B $(SANITIZE_BUILD) $(SANITIZE_CMAKE)

# The whole suite, the end-to-end tests' binaries included, sanitized; a
# leak, an out-of-bounds access or undefined behaviour fails its test.
test-sanitize: deps $(SANITIZE_BUILD)/CMakeCache.txt
	cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	cd $(SANITIZE_BUILD) && $(SANITIZER_ENV) ctest --output-on-failure -j $(JOBS) --timeout 600 -E '$(PACKAGE_TESTS)'

$(FUZZ_BUILD)/CMakeCache.txt: | deps
	cmake -S . -B $(FUZZ_BUILD) $(SANITIZE_CMAKE) -DCMAKE_CXX_COMPILER=clang++ -DQUOTIX_FUZZ=ON \
	  -DBUILD_TESTING=OFF

# Every fuzz target for FUZZ_SECONDS from its corpus; a finding leaves its
# input in $(FUZZ_BUILD)/fuzz-work/findings/ and says how to replay it.
fuzz: deps $(FUZZ_BUILD)/CMakeCache.txt
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_targets
	$(SANITIZER_ENV) fuzz/run.sh $(FUZZ_BUILD) $(FUZZ_SECONDS) $(JOBS) $(FUZZ_TARGETS)

bench: build
	cmake --build $(BUILD) -j $(JOBS) --target benchmarks
	@for b in $(BUILD)/bench_*; do echo "== $$b"; $$b; done

# The programs, the kit and their files, and nothing of the tests.
# DESTDIR= stages the install; uninstall removes what the last install in
# $(BUILD) placed (its install_manifest.txt), then the folders it made
# that are left empty.
MANIFEST ?= $(BUILD)/install_manifest.txt
install: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS) --target installed
	cmake --install $(BUILD) --prefix $(PREFIX)

uninstall:
	@test -f $(MANIFEST) || { echo "uninstall: $(MANIFEST): no install recorded there" >&2; exit 1; }
	@tr '\n' '\0' < $(MANIFEST) | xargs -0 rm -f --
	@# The folders of ours the files were in, and theirs up to the kit's own.
	@sed 's|/[^/]*$$||' $(MANIFEST) | sort -ru | while read -r d; do \
	  while echo "$$d" | grep -qE '/(include/(wicket|pc)|share/quotix|share/doc/quotix)(/|$$)'; do \
	    rmdir "$$d" 2>/dev/null || break; d=$${d%/*}; done; done
	@echo "removed $$(wc -l < $(MANIFEST)) files under $(DESTDIR)$(PREFIX)"

# The Debian packages, quotix and libwicket-dev (debhelper, debian/), built
# from a copy of the tree in $(DEB_DIR) (kept, so a second build only
# compiles what changed) and checked with lintian.
DEB_DIR ?= $(BUILD)-deb
DEB_VERSION = $(shell dpkg-parsechangelog -l debian/changelog -S Version 2>/dev/null)
DEB_ARCH = $(shell dpkg-architecture -q DEB_HOST_ARCH 2>/dev/null)
DEB_SRC = $(DEB_DIR)/quotix-$(DEB_VERSION)
DEB_OBJ = obj-$(shell dpkg-architecture -q DEB_HOST_GNU_TYPE 2>/dev/null)
deb:
	@for t in dpkg-buildpackage dh dpkg-deb; do command -v $$t > /dev/null || \
	  { echo "deb: $$t is missing (apt-get install dpkg-dev debhelper)" >&2; exit 1; }; done
	@git rev-parse --is-inside-work-tree > /dev/null 2>&1 || \
	  { echo "deb: $(CURDIR): not a git checkout, which says what the tree is" >&2; exit 1; }
	@# The tree as git knows it (untracked files too, ignored ones never),
	@# with the files' own times; the last build's objects kept.
	rm -rf $(DEB_DIR)/objects && mkdir -p $(DEB_SRC)
	if [ -d $(DEB_SRC)/$(DEB_OBJ) ]; then mv $(DEB_SRC)/$(DEB_OBJ) $(DEB_DIR)/objects; fi
	rm -rf $(DEB_SRC) && mkdir -p $(DEB_SRC)
	git ls-files -z --cached --others --exclude-standard | \
	  tar -c --null --no-recursion -T - | tar -x -C $(DEB_SRC)
	if [ -d $(DEB_DIR)/objects ]; then mv $(DEB_DIR)/objects $(DEB_SRC)/$(DEB_OBJ); fi
	cd $(DEB_SRC) && DEB_BUILD_OPTIONS="parallel=$(JOBS) $(DEB_BUILD_OPTIONS)" \
	  dpkg-buildpackage -b -nc -us -uc > ../build.log 2>&1 || \
	  { tail -n 40 ../build.log >&2; echo "deb: the build failed; $(DEB_DIR)/build.log has it all" >&2; exit 1; }
	@if command -v lintian > /dev/null; then \
	  lintian --fail-on error,warning $(DEB_DIR)/quotix_$(DEB_VERSION)_$(DEB_ARCH).changes; \
	else echo "deb: lintian is not installed; the packages were not checked" >&2; fi
	@ls -1 $(DEB_DIR)/*_$(DEB_VERSION)_$(DEB_ARCH).deb

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD) $(FUZZ_BUILD)

# Fresh scratch node for a demo run.
define demo_node
	@rm -rf $(DEMO_DIR) && mkdir -p $(DEMO_DIR) && cp $(NODE)/* $(DEMO_DIR)/
endef

# What the run changed, for the sysop to see.
define demo_report
	@echo; echo "== quotix exited with code $$(cat $(DEMO_DIR)/.exit)"
	@echo "== PWRD (security-level file), before and after:"
	@diff -u --label PWRD.before --label PWRD.after $(NODE)/PWRD $(DEMO_DIR)/PWRD | tr -d '\r' || true
	@echo "== QUOTIX.LOG:"; tr -d '\r' < $(DEMO_DIR)/QUOTIX.LOG 2>/dev/null || echo "(none)"
	@if [ -f $(DEMO_DIR)/UPGRADE.TXT ]; then echo "== UPGRADE.TXT:"; tr -d '\r' < $(DEMO_DIR)/UPGRADE.TXT; fi
	@echo "== PCBOARD.SYS bytes the door wrote back (offset: before -> after):"
	@cmp -l $(1) $(DEMO_DIR)/PCBOARD.SYS | while read off old new; do \
	  printf '%d: %d -> %d\n' $$((off - 1)) 0$$old 0$$new; done; true
	@echo "(scratch node: $(DEMO_DIR))"
endef

demo: door
	$(demo_node)
	@echo "QUOTIX on $(DEMO_DIR), local mode. Press Enter at the prompt to leave the door."
	@cd $(DEMO_DIR) && { $(BIN)/quotix PCBOARD.SYS $(CALLER) PWRD; echo $$? > .exit; }
	$(call demo_report,$(NODE)/PCBOARD.SYS)

demo-telnet: door
	$(demo_node)
	@cp $(NODE)/PCBOARD-REMOTE.SYS $(DEMO_DIR)/PCBOARD.SYS
	@echo "QUOTIX waits for a caller on COM1. In another terminal:"
	@echo
	@echo "    telnet 127.0.0.1 $(DEMO_PORT)"
	@echo
	@echo "(The line translates code page 437 to UTF-8 for a Linux terminal; BBS terminals"
	@echo "such as SyncTERM want it as it is: make demo-telnet DEMO_LINE_OPTS=)"
	@cd $(DEMO_DIR) && { PC_COM1=listen:127.0.0.1:$(DEMO_PORT)$(DEMO_LINE_OPTS) $(BIN)/quotix PCBOARD.SYS $(CALLER) PWRD; echo $$? > .exit; }
	$(call demo_report,$(NODE)/PCBOARD-REMOTE.SYS)

# Regenerates the example node with the tools (the files are checked in).
examples: door
	$(BIN)/mkpcbsys --name "JOHN SMITH" --speed Local -o $(NODE)/PCBOARD.SYS
	$(BIN)/mkpcbsys --name "JOHN SMITH" --speed 38400 --dte 38400 --port 1 \
	  --error-corrected -o $(NODE)/PCBOARD-REMOTE.SYS
	$(BIN)/mkusersys --level 10 --uploads 4 --downloads 20 --ul-bytes 150000 \
	  --dl-bytes 1000000 --calls 30 --messages 10 -o $(NODE)/USERS.SYS
	$(BIN)/mkusersys --level 10 --uploads 6 --downloads 20 --ul-bytes 300000 \
	  --dl-bytes 1000000 --calls 30 --messages 20 -o $(NODE)/USERS-WITHIN.SYS
	$(BIN)/mkdoorsys --lf --name "JOHN SMITH" --port 0 --security 10 -o $(NODE)/DOOR.SYS
	printf ',0,0,0,0,0\r\n,10,60,1000,0,10\r\n,20,90,2000,0,10\r\n,30,120,4000,0,10\r\n,100,240,32767,0,10\r\n' > $(NODE)/PWRD
	printf '10 5 10 3 100 0.5 800 500 20\r\n20 3 5 5 500 0.2 2000 1000 30\r\n30 2 4 10 1000 0.1 4000 0 0\r\n100 0 0 0 0 0 0 0 100\r\n0 1 1 0 0 0 0 0 0\r\n' > $(NODE)/QUOTIX.CNF
