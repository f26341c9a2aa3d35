#!/usr/bin/env bash
# Installs the Debian packages that building, testing and CI of Lumora use,
# and no others. Idempotent: when every package is present it asks dpkg once
# and ends without calling apt; otherwise it refreshes the package lists and
# installs only the missing ones.
set -euo pipefail

PACKAGES=(
  # toolchain (pkg-config: Qt's CMake packages find some of their own
  # dependencies through it)
  build-essential cmake ninja-build pkg-config
  # clang and its sanitizer and fuzzer runtimes: the CI's sanitizer, TSan
  # and fuzz builds and the lock-annotation check
  clang libclang-rt-14-dev
  # core libraries (openssl: the TLS tests make their certificates with it;
  # db5.3-util: the database tests verify and dump files with it)
  libssl-dev openssl
  libboost-dev libboost-program-options-dev
  libdb5.3++-dev db5.3-util
  nlohmann-json3-dev
  libminiupnpc-dev
  # desktop, and a font for the text of the offscreen GUI tests
  qt6-base-dev qt6-tools-dev qt6-l10n-tools fonts-dejavu-core
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  # the notifier's tests run a private session bus
  dbus-daemon
)

# One dpkg query for all of them; a package dpkg does not know is missing.
declare -A installed=()
while read -r status name; do
  [ "$status" = "ii" ] && installed[$name]=1
done < <(dpkg-query -W -f='${db:Status-Abbrev} ${Package}\n' "${PACKAGES[@]}" 2>/dev/null || true)

missing=()
for p in "${PACKAGES[@]}"; do
  [ -n "${installed[$p]:-}" ] || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all ${#PACKAGES[@]} packages present"
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

echo "install-deps: installing ${missing[*]}"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
