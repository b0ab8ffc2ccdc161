#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need, when any is missing.
# Usage: scripts/deps.sh [extra-package...]
set -euo pipefail

packages=(cmake ninja-build g++ pkg-config qt6-base-dev qt6-translations-l10n libcurl4-openssl-dev libjson-c-dev
          libicu-dev libssl-dev libgtest-dev libgmock-dev libbenchmark-dev fonts-wqy-microhei tinyproxy
          microsocks openssl curl desktop-file-utils librsvg2-bin help2man libmaxminddb-dev libre2-dev
          libmaxmind-db-writer-perl "$@")

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
$sudo apt-get update -q
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q "${missing[@]}"
