# make run:  install what is missing, build, and start Trawler
# make test: install what is missing, build, and run every test
# make package: the same, then the Debian package build/trawler_VERSION_amd64.deb
.PHONY: run test build bench package clean

build:
	./scripts/setup.sh

run: build
	./scripts/run.sh

test: build
	./scripts/test.sh

package: build
	cmake --build build --target package

bench: build
	./bench/compare.sh

clean:
	rm -rf build
