#!/usr/bin/env bash
# Developer tool, not run by CI: shows that the README's test command works
# on a fresh Debian 12 (bookworm) with nothing but what
# scripts/install-deps.sh adds.
#
# Builds a minimal bookworm root with debootstrap once (kept as a pristine
# copy under build-fresh/), then for every run: copies the pristine root,
# unpacks a clean `git archive` of HEAD into it, and runs inside it (chroot,
# with /proc, /dev and a fresh /dev/shm mounted) `bash scripts/install-deps.sh`
# and then `bash scripts/test.sh`. The downloaded packages are kept in
# build-fresh/apt-archives between runs; the root itself starts pristine.
#
# Needs root, the debootstrap package and Debian's mirror. Settings:
#   FRESH_DIR       where the roots live (default: build-fresh in the tree)
#   DEBIAN_MIRROR   the mirror (default: http://deb.debian.org/debian)
#   FRESH_CPUS      the CPUs the run may use, for taskset (default: all);
#                   the scripts build and test with as many jobs as CPUs
# Exit code: that of the run inside the root.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "$(id -u)" -ne 0 ]; then
  echo "fresh-debian-check: needs root (debootstrap, chroot, mounts)" >&2
  exit 2
fi
for tool in debootstrap chroot git tar; do
  if ! command -v "$tool" >/dev/null; then
    echo "fresh-debian-check: missing program: $tool" >&2
    exit 2
  fi
done

FRESH_DIR=${FRESH_DIR:-$PWD/build-fresh}
MIRROR=${DEBIAN_MIRROR:-http://deb.debian.org/debian}
PRISTINE=$FRESH_DIR/pristine
RUN=$FRESH_DIR/run
ARCHIVES=$FRESH_DIR/apt-archives
mkdir -p "$FRESH_DIR" "$ARCHIVES/partial"

if [ ! -f "$PRISTINE/.lumora-pristine" ]; then
  echo "== debootstrap bookworm (minbase) into $PRISTINE"
  rm -rf "$PRISTINE"
  debootstrap --variant=minbase bookworm "$PRISTINE" "$MIRROR"
  touch "$PRISTINE/.lumora-pristine"
fi

MOUNTS=()
cleanup() {
  local i
  for ((i = ${#MOUNTS[@]} - 1; i >= 0; i--)); do
    umount "${MOUNTS[$i]}" 2>/dev/null || umount -l "${MOUNTS[$i]}" || true
  done
}
trap cleanup EXIT
mount_in() {
  mount "$@"
  MOUNTS+=("${!#}")
}

echo "== fresh root $RUN"
rm -rf "$RUN"
cp -a "$PRISTINE" "$RUN"
rm -f "$RUN/.lumora-pristine"
cp /etc/resolv.conf "$RUN/etc/resolv.conf"
mkdir -p "$RUN/src/lumora"
git archive HEAD | tar -x -C "$RUN/src/lumora"
echo "HEAD $(git rev-parse --short HEAD)"

mount_in -t proc proc "$RUN/proc"
mount_in --bind /dev "$RUN/dev"
mount_in -t tmpfs -o mode=1777 shm "$RUN/dev/shm"
mount_in --bind "$ARCHIVES" "$RUN/var/cache/apt/archives"

TASKSET=()
if [ -n "${FRESH_CPUS:-}" ]; then TASKSET=(taskset -c "$FRESH_CPUS"); fi

echo "== inside: bash scripts/install-deps.sh, then bash scripts/test.sh"
set +e
"${TASKSET[@]}" chroot "$RUN" /usr/bin/env -i HOME=/root LANG=C.UTF-8 \
  PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
  bash -c 'cd /src/lumora && bash scripts/install-deps.sh && bash scripts/test.sh'
rc=$?
set -e
echo "== fresh-debian-check: exit $rc"
exit $rc
