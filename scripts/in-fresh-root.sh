#!/usr/bin/env bash
# Runs a command as root in a clean clone of this checkout's HEAD inside a new, minimal Debian 12
# root, as on a freshly installed machine, then removes that root again. Only git and
# ca-certificates are installed beforehand: whatever else the command needs it must install
# itself (scripts/deps.sh), so a package that was only ever installed by hand on this machine
# shows up as a failure here.
#
#   in-fresh-root.sh [--bare] [--] [COMMAND [ARG...]]
#
#   COMMAND  run in the clone (default: bash scripts/test.sh); its output is streamed and its
#            exit status is this script's
#   --bare   a smaller root (Debian's essential packages and mount; no apt, no git) and no
#            clone: the command runs in /root. Quick; for testing this script's own set-up and
#            removal.
#
# Needs root and mmdebstrap. The root is made from the Debian entries of this machine's
# /etc/apt/sources.list.d/debian.sources, under /var/tmp. Package files are taken from and
# added to this machine's /var/cache/apt/archives, so none is downloaded twice. The command
# sees /proc, /sys, /dev, /dev/pts, its own /dev/shm and that package cache, and only CI,
# FUZZ_SECONDS, NODE_EXTRA_CA_CERTS (a copy of the file it names) and a plain root environment
# (PATH, HOME=/root, LANG=C.UTF-8).
#
# Whatever way it ends (success, failure, Ctrl-C, SIGTERM, SIGHUP), the processes left in the
# root are killed and its mounts undone, last first; the root is removed only once no mount is
# left below it, so a failed unmount can never lead to deleting this machine's /dev, /proc or
# package cache. If one is left, the root is kept, the mounts are named and the script fails.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
bare=false
while [ $# -gt 0 ]; do
  case $1 in
    --bare) bare=true ;;
    --) shift && break ;;
    -*) echo "in-fresh-root.sh: unknown option $1" >&2 && exit 2 ;;
    *) break ;;
  esac
  shift
done
if [ $# -eq 0 ]; then set -- bash scripts/test.sh; fi

if [ "$(id -u)" -ne 0 ]; then
  echo "in-fresh-root.sh: must run as root (mounts and chroot)" >&2
  exit 2
fi
for tool in mmdebstrap chroot findmnt; do
  if ! command -v "$tool" >/dev/null; then
    echo "in-fresh-root.sh: $tool not found (apt-get install mmdebstrap)" >&2
    exit 2
  fi
done
sources=/etc/apt/sources.list.d/debian.sources
archives=/var/cache/apt/archives
if [ ! -r "$sources" ]; then
  echo "in-fresh-root.sh: $sources not found" >&2
  exit 2
fi

# Each step runs in the background and is waited for, so that a signal is handled at once
# rather than when the step ends; it keeps the caller's standard input.
child=""
run() {
  "$@" <&0 &
  child=$!
  local status=0
  wait "$child" || status=$?
  child=""
  return "$status"
}

root="" setup_log=""
mounts=()
# mountinfo escapes space, tab, newline and backslash in octal (\040); every backslash in it
# starts such an escape.
mounts_below_root() {
  local _id _parent _devno _fsroot point _rest
  while read -r _id _parent _devno _fsroot point _rest; do
    point=${point//\\/\\0}
    printf -v point '%b' "$point"
    if [ "$point" = "$root" ] || [[ $point == "$root"/* ]]; then printf '%s\n' "$point"; fi
  done </proc/self/mountinfo
}
processes_in_root() {
  local p dir
  for p in /proc/[0-9]*; do
    dir=$(readlink "$p/root" 2>/dev/null) || continue
    if [ "$dir" = "$root" ] || [[ $dir == "$root"/* ]]; then echo "${p#/proc/}"; fi
  done
}
kill_processes_in_root() {
  local round pids
  for round in $(seq 1 40); do
    pids=$(processes_in_root)
    [ -n "$pids" ] || return 0
    # shellcheck disable=SC2086 # one pid a word
    if [ "$round" -le 20 ]; then kill -TERM $pids 2>/dev/null || true; else kill -KILL $pids 2>/dev/null || true; fi
    sleep 0.25
  done
  echo "in-fresh-root.sh: processes still running in $root: $(processes_in_root | tr '\n' ' ')" >&2
}

make_time="" clone_time="" command_start="" command_time=""
print_times() {
  echo "=== Fresh root times ==="
  printf '%-40s %5s s\n' "Fresh root: make (mmdebstrap)" "${make_time:--}" \
    "Fresh root: clone" "${clone_time:--}" "Fresh root: command" "${command_time:--}" \
    "Fresh root: remove" "$1"
}

cleanup() {
  local status=$? start=$SECONDS point i left
  trap '' INT TERM HUP
  trap - EXIT
  if [ -n "$child" ]; then kill -TERM "$child" 2>/dev/null || true; fi
  if [ -n "$root" ]; then kill_processes_in_root; fi
  if [ -n "$child" ]; then
    # mmdebstrap undoes its own mounts on SIGTERM: give it the time.
    for i in $(seq 1 120); do
      kill -0 "$child" 2>/dev/null || break
      sleep 0.25
    done
    kill -KILL "$child" 2>/dev/null || true
    wait "$child" 2>/dev/null || true
  fi
  if [ -n "$setup_log" ]; then rm -f "$setup_log"; fi
  if [ -z "$root" ]; then exit "$status"; fi
  if [ -n "$command_start" ] && [ -z "$command_time" ]; then command_time=$((start - command_start)); fi
  kill_processes_in_root
  # Every mount below the root, last first: this script's and any that mmdebstrap or the command
  # left. Its own are then looked up again by findmnt, so that a path this reading of mountinfo
  # missed still keeps the root from being removed.
  mapfile -t left < <(mounts_below_root)
  for ((i = ${#left[@]} - 1; i >= 0; i--)); do
    umount "${left[i]}" 2>/dev/null || umount --lazy "${left[i]}" ||
      echo "in-fresh-root.sh: cannot unmount ${left[i]}" >&2
  done
  for ((i = ${#mounts[@]} - 1; i >= 0; i--)); do
    if findmnt --mountpoint "${mounts[i]}" >/dev/null; then
      umount --lazy "${mounts[i]}" || echo "in-fresh-root.sh: cannot unmount ${mounts[i]}" >&2
    fi
  done
  mapfile -t left < <({
    mounts_below_root
    for point in "${mounts[@]}"; do
      if findmnt --mountpoint "$point" >/dev/null; then echo "$point"; fi
    done
  } | sort -u)
  if [ ${#left[@]} -gt 0 ]; then
    echo "in-fresh-root.sh: still mounted, so $root is NOT removed:" >&2
    printf '  %s\n' "${left[@]}" >&2
    exit 1
  fi
  rm -rf --one-file-system "$root"
  print_times $((SECONDS - start))
  exit "$status"
}
trap cleanup EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

# mktemp's folder may be reached through a symbolic link; mountinfo names the real path.
root=$(realpath "$(mktemp -d /var/tmp/quellon-root.XXXXXX)")
echo "=== Fresh root: $root ==="

# Only the Debian entries, and only their binary packages.
debian_sources() {
  awk 'BEGIN { RS = ""; ORS = "\n\n" }
    {
      out = ""; types = 0; uris = 0; enabled = 1; n = split($0, line, "\n")
      for (i = 1; i <= n; i++) {
        if (line[i] ~ /^#/) continue
        if (line[i] ~ /^Types:/) { types = (line[i] ~ /[: ]deb( |$)/); line[i] = "Types: deb" }
        if (line[i] ~ /^URIs:/ && line[i] ~ /:\/\/[^ \/]*debian\.org\/debian(-security)?\/?( |$)/) uris = 1
        if (line[i] ~ /^Enabled: *no/) enabled = 0
        out = out line[i] "\n"
      }
      if (types && uris && enabled) printf "%s\n", out
    }' "$sources"
}

setup_log=$(mktemp /var/tmp/quellon-root-setup.XXXXXX)
variant=minbase include=(--include=git --include=ca-certificates)
if $bare; then variant=essential include=(--include=mount); fi
start=$SECONDS
# The machine's package cache is mounted on the root's for the download and unmounted again
# before mmdebstrap's clean-up, which would empty it: present packages are used, new ones stay.
# Its progress is shown only if it fails.
status=0
run mmdebstrap --variant="$variant" --mode=root "${include[@]}" \
  --skip=download/empty --skip=essential/unlink --skip=cleanup/apt/cache \
  --setup-hook='cp /etc/apt/apt.conf.d/99* "$1/etc/apt/apt.conf.d/" 2>/dev/null || true' \
  --setup-hook="mkdir -p \"\$1$archives\" && mount --bind $archives \"\$1$archives\" && mount --make-private \"\$1$archives\"" \
  --customize-hook="umount \"\$1$archives\"" \
  bookworm "$root" - < <(debian_sources) >"$setup_log" 2>&1 || status=$?
if [ "$status" -ne 0 ]; then
  cat "$setup_log"
  echo "in-fresh-root.sh: mmdebstrap failed (status $status)" >&2
  exit "$status"
fi
cp -L /etc/resolv.conf "$root/etc/resolv.conf"
cp /etc/apt/apt.conf.d/99* "$root/etc/apt/apt.conf.d/" 2>/dev/null || true
# The extra certificate authority this machine's network needs (npm reaches its registry only
# with it), beside the root's own bundle rather than over it.
extra_ca=""
if [ -n "${NODE_EXTRA_CA_CERTS:-}" ] && [ -r "$NODE_EXTRA_CA_CERTS" ]; then
  extra_ca=/etc/ssl/host-extra-ca.crt
  mkdir -p "$root/etc/ssl"
  cp -L "$NODE_EXTRA_CA_CERTS" "$root$extra_ca"
fi
make_time=$((SECONDS - start))
echo "--- Fresh root: made in $make_time s"

workdir=/root
if ! $bare; then
  start=$SECONDS
  workdir=/src/quellon
  # A clone, not a copy: no work-tree changes, untracked files or build folders come along.
  run git clone --quiet --no-hardlinks "$repo" "$root$workdir" </dev/null
  git -C "$root$workdir" checkout --quiet --detach "$(git -C "$repo" rev-parse HEAD)"
  clone_time=$((SECONDS - start))
  echo "--- Fresh root: cloned $(git -C "$root$workdir" log -1 --format='%h %s') in $clone_time s"
fi

# mount_in TARGET MOUNT-ARGS...: every mount is made private so that nothing mounted or
# unmounted below it reaches this machine's own tree.
mount_in() {
  local target=$root$1
  shift
  mkdir -p "$target"
  mount "$@" "$target"
  mounts+=("$target")
  mount --make-private "$target"
}
mount_in /proc -t proc proc
mount_in /sys -t sysfs sysfs
mount_in /dev --bind /dev
mount_in /dev/pts --bind /dev/pts
mount_in /dev/shm -t tmpfs -o mode=1777,nosuid,nodev shm
mount_in "$archives" --bind "$archives"

environment=(PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin HOME=/root
  LANG=C.UTF-8 USER=root LOGNAME=root SHELL=/bin/bash)
if [ -n "${CI+set}" ]; then environment+=("CI=$CI"); fi
if [ -n "${FUZZ_SECONDS+set}" ]; then environment+=("FUZZ_SECONDS=$FUZZ_SECONDS"); fi
if [ -n "$extra_ca" ]; then environment+=("NODE_EXTRA_CA_CERTS=$extra_ca"); fi
echo "=== Fresh root: running $* in $workdir ==="
command_start=$SECONDS
status=0
run env -i "${environment[@]}" chroot "$root" /bin/sh -c 'cd "$1" && shift && exec "$@"' sh \
  "$workdir" "$@" </dev/null || status=$?
command_time=$((SECONDS - command_start))
exit "$status"
