#!/usr/bin/env bash
# Installs what is missing, builds the Release build, starts the development server and a TURN relay
# on loopback and the program against it.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DTALVO_BUILD_TESTS=ON >/dev/null
targets=(talvo)
if [ -f tests/server/CMakeLists.txt ]; then targets+=(talvo-devserver); fi
cmake --build build/release -j "$(nproc)" --target "${targets[@]}"

if [ -x build/release/tests/server/talvo-devserver ]; then
  state=$(mktemp -d)
  # A TURN relay for calls (plain on 3478, TLS on 5349 with the development certificate), with a
  # credential of this run; the development server hands it out with every call.
  turn_secret=$(head -c 16 /dev/urandom | od -An -tx1 | tr -d ' \n')
  turnserver -n --listening-ip=127.0.0.1 --relay-ip=127.0.0.1 --listening-port=3478 --tls-listening-port=5349 \
    --cert=build/release/test-ca/server.pem --pkey=build/release/test-ca/server.key \
    --lt-cred-mech --user="talvo:$turn_secret" --realm=talvo.local --no-dtls --no-cli --no-rfc5780 \
    --allow-loopback-peers --userdb="$state/turndb" --pidfile="$state/turnserver.pid" --log-file=stdout --simple-log \
    >"$state/turnserver.log" 2>&1 &
  turn=$!
  build/release/tests/server/talvo-devserver --state-dir "$state" \
    --ice-server "turn:127.0.0.1:3478?transport=udp" --ice-server "turns:127.0.0.1:5349?transport=tcp" \
    --ice-username talvo --ice-credential "$turn_secret" &
  server=$!
  trap 'kill $server $turn 2>/dev/null || true' EXIT
  # The program trusts the development CA through OpenSSL's standard trust configuration.
  for _ in $(seq 1 50); do [ -f "$state/ca.pem" ] && break; sleep 0.1; done
  cat /etc/ssl/certs/ca-certificates.crt "$state/ca.pem" > "$state/trust.pem"
  export SSL_CERT_FILE="$state/trust.pem"
  export TALVO_HOST=127.0.0.1 TALVO_PORT="${TALVO_PORT:-4443}"
  # The development server's release feed on its media endpoint (one port above).
  export TALVO_UPDATE_BASE_URL="https://127.0.0.1:$((TALVO_PORT + 1))/updates"
fi

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "No display found: running the program under Xvfb."
  exec_prefix=(xvfb-run -a)
else
  exec_prefix=()
fi
"${exec_prefix[@]}" build/release/src/app/talvo
