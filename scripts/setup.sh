#!/usr/bin/env bash
# Installs the Debian packages that building, the sample and the tests need,
# only those that are missing; uses sudo when not run as root.
set -euo pipefail

packages=(g++ cmake make pkg-config libdvdread-dev libdvdnav-dev libssl-dev libgtest-dev nlohmann-json3-dev
          ffmpeg dvdauthor genisoimage lsdvd valgrind libfuse3-dev fuse3 jq gddrescue clang-format)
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

# Another package manager (an unattended upgrade, a second terminal) may hold
# apt's or dpkg's lock: wait for it, up to DISCVAULT_LOCK_WAIT seconds, saying
# so at once. apt-get is asked without a lock timeout of its own, which would
# wait with its lines kept back in $err and leave the terminal silent.
# The bound counts from the first time the lock is found held.
lock_wait=${DISCVAULT_LOCK_WAIT:-600}
deadline=
apt_get() {
    local err
    err=$(mktemp)
    while true; do
        if DEBIAN_FRONTEND=noninteractive $sudo apt-get "$@" 2>"$err"; then
            cat "$err" >&2
            rm -f "$err"
            return 0
        fi
        if grep -q -e "Could not get lock" -e "Unable to acquire" "$err"; then
            if [ -z "$deadline" ] && [ "$lock_wait" -gt 0 ]; then
                deadline=$((SECONDS + lock_wait))
                echo "Waiting for another package manager to finish (up to ${lock_wait} s)" >&2
            fi
            if [ -n "$deadline" ] && [ $SECONDS -lt $deadline ]; then
                sleep 5
                continue
            fi
        fi
        cat "$err" >&2
        rm -f "$err"
        echo "setup: apt-get $1 failed; if another package manager still runs, let it finish and run this again" >&2
        return 1
    done
}

echo "Installing: ${missing[*]}"
apt_get update -qq
apt_get install -y -qq --no-install-recommends "${missing[@]}"
