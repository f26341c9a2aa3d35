#!/usr/bin/env bash
# Sets up and builds Lumora, then runs the node (lumorad) in the foreground on
# its defaults: the data directory ~/.lumora (or the -datadir=<dir> given),
# the main network unless -testnet is given. Every argument goes to lumorad.
# When the configuration file (lumora.conf in the data directory, or the
# -conf=<file> given) is missing, it is created first, readable by its owner
# only, with rpcuser and a random rpcpassword, so that lumora-cli can talk to
# the node. Ctrl-C (or `build/src/lumora-cli stop`) stops the node.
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
exec ./build/src/lumorad "$@"
