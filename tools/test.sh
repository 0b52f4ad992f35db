#!/bin/sh
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer and runs every test:
# the unit and end-to-end tests (g++), the test programs that start threads again under
# ThreadSanitizer (g++), then the fuzz targets for a bounded number of inputs (clang).
# Extra arguments go to the first ctest run (for example -R Pattern).
set -e
cd "$(dirname "$0")/.."
tools/deps.sh test
BUILD=${BUILD_DIR:-build-test}
FUZZ_BUILD=${FUZZ_BUILD_DIR:-build-fuzz}
JOBS=${JOBS:-$(nproc)}

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

# The benchmarks are built (not run) so that a change cannot break one unnoticed.
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DENGINE_SANITIZE=ON -DENGINE_TESTS=ON -DENGINE_BENCH=ON >/dev/null
cmake --build "$BUILD" -j "$JOBS"
# Window tests run on a private Xvfb server; sound tests on OpenAL Soft's null driver.
tools/with-xvfb.sh ctest --test-dir "$BUILD" --output-on-failure -j "$JOBS" "$@"

# The test programs that start threads again, under ThreadSanitizer (tools/tsan.supp names only
# third-party libraries). g++: clang's static runtime defines the allocation operators the engine
# defines itself.
TSAN_BUILD=${TSAN_BUILD_DIR:-build-tsan}
CC=gcc CXX=g++ cmake -S . -B "$TSAN_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DENGINE_TSAN=ON -DENGINE_TESTS=ON >/dev/null
cmake --build "$TSAN_BUILD" -j "$JOBS" --target threads_tests
TSAN_OPTIONS=${TSAN_OPTIONS:-suppressions=$(pwd)/tools/tsan.supp:second_deadlock_stack=1} \
    tools/with-xvfb.sh ctest --test-dir "$TSAN_BUILD" --output-on-failure -j "$JOBS" -L threads

CC=clang CXX=clang++ cmake -S . -B "$FUZZ_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DENGINE_SANITIZE=ON \
    -DENGINE_TESTS=OFF -DENGINE_FUZZ=ON >/dev/null
cmake --build "$FUZZ_BUILD" -j "$JOBS" --target fuzz_all
ctest --test-dir "$FUZZ_BUILD" --output-on-failure -j "$JOBS" -L fuzz
