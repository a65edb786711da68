#!/usr/bin/env bash
# Installs what is missing, builds the program's libraries optimised (-O2, as the shipped Release build is
# optimised) with AddressSanitizer and UBSan and the tests around them (their own code unoptimised), runs
# the fuzz targets for a bounded time and then every test.
# Exits non-zero when anything fails.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh
jobs=$(nproc)
# lld links the large test executables in a fraction of ld's time.
# -g1 keeps the line tables the sanitizers' reports need and little else.
cmake -S . -B build/check -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" \
  -DTALVO_SANITIZE=ON -DTALVO_BUILD_TESTS=ON -DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld >/dev/null
cmake --build build/check -j "$jobs"

# The fuzz targets: clang + libFuzzer in a build tree of their own, about 15 s each, side by side,
# starting from the corpus kept in fuzz/corpus.
cmake -S fuzz -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build build/fuzz -j "$jobs"
fuzz_status=0
(cd build/fuzz && ctest --output-on-failure -j 2) || fuzz_status=$?

# Most tests spend much of their time waiting on timers, sockets and other processes, so more of them
# run at once than there are cores.
test_status=0
(cd build/check && ctest --output-on-failure -j "$((jobs * 3 / 2 + 1))") || test_status=$?
if [ "$fuzz_status" -ne 0 ]; then
  echo "Fuzzing failed: see the fuzz.* output above." >&2
fi
[ "$fuzz_status" -eq 0 ] && [ "$test_status" -eq 0 ]
