#!/usr/bin/env bash
# Installs the Debian packages that building, the sample and the tests need,
# only those that are missing; uses sudo when not run as root.
set -euo pipefail

packages=(g++ cmake make pkg-config libdvdread-dev libssl-dev libgtest-dev nlohmann-json3-dev
          ffmpeg dvdauthor genisoimage lsdvd valgrind libfuse3-dev fuse3 jq gddrescue)
if [ "${DISCVAULT_SETUP_EXTRA:-}" != "" ]; then
    read -r -a extra <<<"$DISCVAULT_SETUP_EXTRA"
    packages+=("${extra[@]}")
fi

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
