# make run:  install what is missing, build, and start Trawler
# make test: install what is missing, build, and run every test
.PHONY: run test build bench clean

build:
	./scripts/setup.sh

run: build
	./scripts/run.sh

test: build
	./scripts/test.sh

bench: build
	./bench/compare.sh

clean:
	rm -rf build
