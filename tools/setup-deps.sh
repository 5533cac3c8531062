#!/usr/bin/env bash
# Installs, from Debian's packages, everything the build, the tests and the development servers need,
# and any further packages named as arguments (for example the fuzzing tools of tools/run-fuzz.sh).
set -euo pipefail
packages=(
  build-essential cmake ninja-build pkg-config ca-certificates openssl
  libgrpc++-dev protobuf-compiler-grpc libprotobuf-dev protobuf-compiler
  libssl-dev libsystemd-dev libcurl4-openssl-dev nlohmann-json3-dev
  libpacparser-dev uuid-dev libcpp-httplib-dev qt6-base-dev libxcb1-dev libglib2.0-dev
  libglib2.0-bin gsettings-desktop-schemas dbus dconf-gsettings-backend dconf-service
  libgtest-dev libgmock-dev libbenchmark-dev
  tinyproxy squid systemd xrdp
  xvfb trayer xdotool x11-utils openbox
  clang-format clang-tidy
  "$@"
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO=sudo
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi
