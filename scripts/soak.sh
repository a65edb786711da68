#!/usr/bin/env bash
# The long soak, "nothing lost under faults" at size, in the Release build: three program
# instances exchange messages through server restarts, dropped, stalled and cut connections and a
# killed program, then every device's store is checked. Prints the seed and the figures; arguments
# pass through (--messages 10000 --fault-every-ms 4000 --seed N; TALVO_SOAK_SEED also sets the seed).
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DTALVO_BUILD_TESTS=ON >/dev/null
cmake --build build/release -j "$(nproc)" --target talvo_soak talvo_instance_host
# A closed loopback port for the release feed and no STUN server: the soak reaches nothing outside.
TALVO_UPDATE_BASE_URL=https://127.0.0.1:9/updates TALVO_STUN_URL=none QT_QPA_PLATFORM=offscreen \
  build/release/tests/talvo_soak "$@"
