#!/usr/bin/env bash
# Runs scripts/in-fresh-root.sh for real (with --bare, its small root) and checks how it ends:
# the command's exit status or the signal is passed on, the processes the command left are
# gone, every mount below the root is undone and the root is removed, and this machine's own
# /dev, /dev/pts, /dev/shm, /proc and package cache are still there. When an unmount fails, the
# root must be kept and the script must fail. Needs root and mmdebstrap; each case makes a root
# (about half a minute).
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
script=$(cd "$here/../.." && pwd)/scripts/in-fresh-root.sh
if [ "$(id -u)" -ne 0 ] || ! command -v mmdebstrap >/dev/null; then
  echo "FAIL: needs root and mmdebstrap"
  exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
archives=/var/cache/apt/archives
debs_before=$(find "$archives" -maxdepth 1 -name '*.deb' | wc -l)

# An umount that fails whenever in-fresh-root.sh itself calls it (mmdebstrap's own calls go
# through): the root is then left mounted, as after an unmount that cannot be done.
mkdir "$work/failing-umount"
cat >"$work/failing-umount/umount" <<'EOF'
#!/bin/sh
case $(tr '\0' ' ' </proc/$PPID/cmdline) in
  *in-fresh-root.sh*) echo "umount: $*: refused for this test" >&2 && exit 32 ;;
esac
exec /usr/bin/umount "$@"
EOF
chmod +x "$work/failing-umount/umount"

mounts_below() {
  local _a _b _c _d point _rest
  while read -r _a _b _c _d point _rest; do
    point=${point//\\/\\0}
    printf -v point '%b' "$point"
    if [ "$point" = "$1" ] || [[ $point == "$1"/* ]]; then printf '%s\n' "$point"; fi
  done </proc/self/mountinfo
}
processes_in() {
  local p dir
  for p in /proc/[0-9]*; do
    dir=$(readlink "$p/root" 2>/dev/null) || continue
    if [ "$dir" = "$1" ] || [[ $dir == "$1"/* ]]; then echo "${p#/proc/}"; fi
  done
}
# Prints what is wrong with this machine's own mounts and files, if anything.
host_damage() {
  local point type
  for point in /proc:proc /dev:devtmpfs /dev/pts:devpts /dev/shm:tmpfs; do
    type=$(findmnt -n -o FSTYPE --target "${point%%:*}" | tail -n 1)
    if [ "$type" != "${point#*:}" ]; then echo "${point%%:*} is $type, not ${point#*:}"; fi
  done
  [ -c /dev/null ] && echo x >/dev/null || echo "/dev/null is gone"
  [ -r /proc/self/status ] || echo "/proc/self is gone"
  [ -e /dev/pts/ptmx ] || echo "/dev/pts/ptmx is gone"
  local debs
  debs=$(find "$archives" -maxdepth 1 -name '*.deb' | wc -l)
  if [ "$debs" -lt "$debs_before" ]; then echo "$archives lost packages ($debs_before -> $debs)"; fi
}

# One case a line, fields separated by "|": name, how it ends (exit: the command ends by itself;
# term: SIGTERM to the script alone, as a CI time-out sends; int: SIGINT to its whole process
# group, as Ctrl-C does; umount-fails: exit with the failing umount first in PATH), the expected
# exit status, whether the root must be gone afterwards, then the command.
cases=(
  "failing command leaving a daemon and mounts|exit|7|removed|mkdir -p '/mnt/left over' && mount -t tmpfs scratch '/mnt/left over' && mkdir '/mnt/left over/inner' && mount -t tmpfs inner '/mnt/left over/inner' && (setsid sleep 600 >/dev/null 2>&1 &) && exit 7"
  "SIGTERM to the script while the command runs|term|143|removed|touch /tmp/running && exec sleep 600"
  "Ctrl-C while the command runs and ignores SIGTERM|int|130|removed|trap '' TERM INT; touch /tmp/running; while :; do sleep 1; done"
  "an unmount fails|umount-fails|1|kept|true"
)

passed=0 failed=0
for case in "${cases[@]}"; do
  IFS='|' read -r name ending expected outcome command <<<"$case"
  log="$work/log"
  path=$PATH
  if [ "$ending" = umount-fails ]; then path="$work/failing-umount:$PATH"; fi
  start=$SECONDS
  # Its own process group, with SIGINT and SIGTERM handled as in a terminal (a background job
  # of a script starts with SIGINT ignored).
  PATH=$path setsid env --default-signal=INT,TERM bash "$script" --bare -- sh -c "$command" \
    >"$log" 2>&1 </dev/null &
  pid=$!
  root=""
  for _ in $(seq 1 1200); do
    root=$(sed -n 's/^=== Fresh root: \(\/.*\) ===$/\1/p' "$log")
    if [ -n "$root" ] && { [ "$ending" != term ] && [ "$ending" != int ] ||
      [ -e "$root/tmp/running" ]; }; then break; fi
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.25
  done
  case $ending in
    term) kill -TERM "$pid" ;;
    int) kill -INT -- "-$pid" ;;
  esac
  wait "$pid"
  status=$?

  problems=()
  if [ -z "$root" ]; then problems+=("the script never named its root"); fi
  if [ "$status" -ne "$expected" ]; then problems+=("exit status $status, expected $expected"); fi
  if [ -n "$root" ]; then
    left=$(processes_in "$root" | tr '\n' ' ')
    if [ -n "$left" ]; then problems+=("processes left in the root: $left"); fi
    if [ "$outcome" = removed ]; then
      if [ -e "$root" ]; then problems+=("$root is still there"); fi
      if [ -n "$(mounts_below "$root")" ]; then problems+=("mounts left below $root"); fi
    else
      if [ ! -d "$root/usr/bin" ]; then problems+=("$root was removed while mounted"); fi
      if [ -z "$(mounts_below "$root")" ]; then problems+=("nothing was left mounted"); fi
      if ! grep -q "NOT removed" "$log"; then problems+=("the script did not say it kept the root"); fi
      mapfile -t left < <(mounts_below "$root")
      for ((i = ${#left[@]} - 1; i >= 0; i--)); do umount --lazy "${left[i]}"; done
      if [ -z "$(mounts_below "$root")" ]; then rm -rf --one-file-system "$root"; fi
    fi
  fi
  mapfile -t damage < <(host_damage)
  problems+=("${damage[@]}")

  if [ ${#problems[@]} -eq 0 ]; then
    passed=$((passed + 1))
    echo "ok: $name ($((SECONDS - start)) s)"
  else
    failed=$((failed + 1))
    echo "FAIL: $name"
    printf '  %s\n' "${problems[@]}"
    echo "  output of in-fresh-root.sh:"
    sed 's/^/    /' "$log"
  fi
done
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
