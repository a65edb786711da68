#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the program need.
# Safe to run again: it does nothing when everything is present.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git clang libclang-rt-14-dev
  qt6-base-dev qt6-base-dev-tools qt6-declarative-dev qt6-declarative-dev-tools
  qt6-multimedia-dev qt6-websockets-dev qt6-httpserver-dev qt6-tools-dev qt6-tools-dev-tools
  qt6-l10n-tools qt6-shadertools-dev qt6-svg-dev qt6-image-formats-plugins
  qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-layouts
  qml6-module-qtquick-templates qml6-module-qtquick-window qml6-module-qtquick-dialogs
  qml6-module-qtqml qml6-module-qtqml-models qml6-module-qtqml-workerscript
  qml6-module-qtmultimedia qml6-module-qt-labs-platform qml6-module-qtquick-shapes
  qml6-module-qt-labs-folderlistmodel gstreamer1.0-tools fonts-noto-color-emoji
  qcoro-qt6-dev libsqlite3-dev sqlite3 libssl-dev openssl
  libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev libgstreamer-plugins-bad1.0-dev
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad
  gstreamer1.0-nice gstreamer1.0-qt6
  libqrencode-dev libarchive-dev libxtst-dev libxrandr-dev libbenchmark-dev
  coturn xvfb xauth fonts-material-design-icons-iconfont
  ffmpeg espeak-ng curl ca-certificates
  protobuf-compiler libprotobuf-dev
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "Missing packages: ${missing[*]}" >&2
    echo "Run this script as root (or with sudo) to install them." >&2
    exit 1
  fi
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# The offline speech recogniser (C API library and onnxruntime) is not packaged by Debian; the npm
# registry ships it prebuilt. One exact version, because the program declares its C structs itself
# and checks this version at load. It goes to a fixed machine-wide prefix so that every checkout and
# build tree finds it (TALVO_SHERPA_ONNX_LIBRARY overrides). Without it only transcription is unavailable.
sherpa_version=1.13.4
sherpa_prefix=/opt/talvo/sherpa-onnx-$sherpa_version
if [ ! -f "$sherpa_prefix/node_modules/sherpa-onnx-linux-x64/libsherpa-onnx-c-api.so" ]; then
  if [ "$(id -u)" -ne 0 ] || ! command -v npm >/dev/null; then
    echo "Speech recogniser missing: as root, with npm, this script installs sherpa-onnx-linux-x64@$sherpa_version into $sherpa_prefix." >&2
  else
    echo "Installing: sherpa-onnx-linux-x64@$sherpa_version"
    npm install --prefix "$sherpa_prefix" --no-save --no-audit --no-fund --loglevel=error \
      "sherpa-onnx-linux-x64@$sherpa_version" >/dev/null
  fi
fi
