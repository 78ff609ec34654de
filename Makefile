# The two commands of the README, and the Debian package. Each installs what is missing first.
.PHONY: run test deps build clean package

# What `make run` starts: the app and the simulators of the cloud, the transmitter and the
# programmer tool. The tests are built by `make test`, in their own build.
RUN_TARGETS := tessaline-upgrade cloud-sim tx-sim programmer-sim

deps:
	@scripts/install-deps

build: deps
	cmake --preset debug
	cmake --build --preset debug --target $(RUN_TARGETS)

run: build
	scripts/run-app

test: deps
	scripts/run-tests

# build/release/package/tessaline-upgrade_<version>_<arch>.deb, from the optimised build,
# which has no tests and no test driver, installed under /usr.
package: deps
	cmake --preset release -DCMAKE_INSTALL_PREFIX=/usr
	cmake --build --preset release --target tessaline-upgrade
	cd build/release && cpack
	@ls build/release/package/*.deb

clean:
	rm -rf build
