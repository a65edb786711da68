#!/usr/bin/env bash
# Builds the benchmarks in the Release build (they use the test helpers and the development server,
# so those are configured too, but no test is built) and runs each of them.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DTALVO_BUILD_TESTS=ON -DTALVO_BUILD_BENCH=ON >/dev/null
cmake --build build/release -j "$(nproc)" --target talvo_benchmarks
# bench_session starts an Xvfb of its own for each Qt Quick back end and takes --rounds N (or
# TALVO_BENCH_SESSION_ROUNDS), --idle-seconds N and --backend default|software|both; it ignores the
# other benchmarks' flags. bench_callmemory does the same with --rounds N, --hold-seconds N and
# --backend.
for bench in build/release/bench/bench_*; do
  # Only the executables: the build keeps a bench_<name>_autogen folder beside each.
  [ -f "$bench" ] && [ -x "$bench" ] || continue
  echo "== $(basename "$bench")"
  # A closed loopback port for the release feed and no STUN server: no benchmark reaches the
  # built-in ones.
  TALVO_UPDATE_BASE_URL=https://127.0.0.1:9/updates TALVO_STUN_URL=none QT_QPA_PLATFORM=offscreen "$bench" "$@"
done
