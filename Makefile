# The two commands of the README. Both install what is missing first.
.PHONY: run test deps build clean

deps:
	@scripts/install-deps

build: deps
	cmake --preset debug
	cmake --build --preset debug

run: build
	scripts/run-app

test: deps
	scripts/run-tests

clean:
	rm -rf build
