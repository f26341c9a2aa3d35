#!/usr/bin/env bash
# Sets up and builds Lumora, then runs it in the foreground on its defaults:
# the data directory ~/.lumora (or the -datadir=<dir> given), the main
# network unless -testnet is given. With a display (DISPLAY or
# WAYLAND_DISPLAY set) it runs the desktop program lumora-qt, else the node
# lumorad, and says which. Every argument goes to the program.
# When the configuration file (lumora.conf in the data directory, or the
# -conf=<file> given) is missing, it is created first, readable by its owner
# only, with rpcuser and a random rpcpassword, so that lumora-cli can talk to
# the node. Ctrl-C (or `build/src/lumora-cli stop`, or closing the window)
# stops it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh

datadir="$HOME/.lumora"
conf=""
for arg in "$@"; do
  case "$arg" in
    -datadir=*|--datadir=*) datadir="${arg#*=}" ;;
    -conf=*|--conf=*) conf="${arg#*=}" ;;
  esac
done
mkdir -p "$datadir"
case "$conf" in
  "") conf="$datadir/lumora.conf" ;;
  /*) ;;
  *) conf="$datadir/$conf" ;;
esac
if [ ! -e "$conf" ]; then
  password=$(od -An -N32 -tx1 /dev/urandom | tr -d ' \n')
  (umask 077 && printf 'rpcuser=lumorarpc\nrpcpassword=%s\n' "$password" >"$conf")
  echo "Created $conf with rpcuser and a random rpcpassword (readable by you only)."
fi
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  echo "A display is present: starting the desktop program (build/src/lumora-qt)."
  exec ./build/src/lumora-qt "$@"
fi
echo "No display (neither DISPLAY nor WAYLAND_DISPLAY is set): starting the node without a window (build/src/lumorad)."
exec ./build/src/lumorad "$@"
