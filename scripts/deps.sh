#!/usr/bin/env bash
# Installs the Debian packages the build needs, only when something is missing.
set -euo pipefail
pkgs=(build-essential cmake ninja-build pkg-config
      libsdl2-dev libepoxy-dev libbullet-dev libimgui-dev nlohmann-json3-dev libstb-dev fonts-dejavu-core
      libsqlite3-dev libtweeny-dev libfmt-dev libcli11-dev
      libgtest-dev libgmock-dev libbenchmark-dev
      clang-16 libclang-rt-16-dev llvm-16)  # the fuzz preset: clang, libFuzzer, the symbolizer
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing: ${missing[*]}"
sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
"${sudo_cmd[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}"
