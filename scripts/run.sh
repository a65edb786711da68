#!/usr/bin/env bash
# Installs what is missing, builds the Release build, starts the development server on loopback
# and the program against it.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DTALVO_BUILD_TESTS=ON >/dev/null
targets=(talvo)
if [ -f tests/server/CMakeLists.txt ]; then targets+=(talvo-devserver); fi
cmake --build build/release -j "$(nproc)" --target "${targets[@]}"

if [ -x build/release/tests/server/talvo-devserver ]; then
  state=$(mktemp -d)
  build/release/tests/server/talvo-devserver --state-dir "$state" &
  server=$!
  trap 'kill $server 2>/dev/null || true' EXIT
  # The program trusts the development CA through OpenSSL's standard trust configuration.
  for _ in $(seq 1 50); do [ -f "$state/ca.pem" ] && break; sleep 0.1; done
  cat /etc/ssl/certs/ca-certificates.crt "$state/ca.pem" > "$state/trust.pem"
  export SSL_CERT_FILE="$state/trust.pem"
  export TALVO_HOST=127.0.0.1 TALVO_PORT="${TALVO_PORT:-4443}"
fi

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "No display found: running the program under Xvfb."
  exec_prefix=(xvfb-run -a)
else
  exec_prefix=()
fi
"${exec_prefix[@]}" build/release/src/app/talvo
