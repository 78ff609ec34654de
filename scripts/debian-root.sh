# A throw-away Debian 12 system for the checks that prove what a bare machine needs
# (scripts/check-fresh-debian, scripts/check-package-debian). Sourced, not run: it sets
#   root    where the system is made (the caller sets it first)
#   keep    1 leaves it after the check (--keep)
# and gives make_debian_root (debootstrap --variant=minbase bookworm from the mirror this
# machine's apt uses, or $DEBIAN_MIRROR, with /proc, /sys and /dev mounted), in_root (a
# command in the system as root, with a clean environment) and stop_root_processes. Every
# process left in the system is ended and the mounts and the system removed on exit.

# The caller's name, for its messages.
check_name=$(basename "$0")

[ "$(id -u)" -eq 0 ] || { echo "$check_name: run as root (debootstrap, chroot and mounts need it)" >&2; exit 1; }
command -v debootstrap >/dev/null 2>&1 || "$(dirname "${BASH_SOURCE[0]}")/install-deps" debootstrap

mounted=()

# Ends every process whose root is the throw-away system (the app, the simulators, Xvfb).
stop_root_processes() {
  local p
  for p in /proc/[0-9]*; do
    [ "$(readlink "$p/root" 2>/dev/null)" = "$root" ] && kill "${p#/proc/}" 2>/dev/null
  done
  return 0
}

remove_debian_root() {
  stop_root_processes
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do umount -l "${mounted[$i]}" 2>/dev/null || true; done
  if [ "$keep" -eq 0 ]; then rm -rf --one-file-system "$root"; else echo "$check_name: kept $root"; fi
}

make_debian_root() {
  local mirror log
  mirror=${DEBIAN_MIRROR:-$(sed -n 's/^URIs: *\([^ ]*\/debian\)$/\1/p' /etc/apt/sources.list.d/*.sources 2>/dev/null | sed -n 1p)}
  [ -n "$mirror" ] || mirror=$(sed -n 's/^deb \(\[[^]]*\] \)\?\([^ ]*\) bookworm main.*/\2/p' /etc/apt/sources.list 2>/dev/null | sed -n 1p)
  [ -n "$mirror" ] || { echo "$check_name: no Debian mirror found; set DEBIAN_MIRROR" >&2; exit 1; }
  if [ -e "$root" ]; then echo "$check_name: $root exists; remove it or name another root" >&2; exit 1; fi
  trap remove_debian_root EXIT

  echo "== debootstrap bookworm (minbase) into $root"
  log=$(mktemp "${TMPDIR:-/tmp}/tu-debootstrap.XXXXXX.log")
  debootstrap --variant=minbase bookworm "$root" "$mirror" >"$log" 2>&1 \
    || { tail -n 30 "$log"; rm -f "$log"; exit 1; }
  rm -f "$log"

  mkdir -p "$root/proc" "$root/sys" "$root/dev"
  mount -t proc proc "$root/proc"; mounted+=("$root/proc")
  mount --rbind /sys "$root/sys"; mounted+=("$root/sys")
  mount --rbind /dev "$root/dev"; mounted+=("$root/dev")
  cp /etc/resolv.conf "$root/etc/resolv.conf"
}

in_root() {
  chroot "$root" /usr/bin/env -i HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 "$@"
}

# Waits until the file pattern (a glob inside the system, as a shell word) holds the text,
# at most `limit` seconds, while the process `runner` lives. True when it does.
wait_for_line() {
  local pattern=$1 text=$2 limit=$3 runner=$4 s
  for ((s = 0; s < limit; s += 2)); do
    # shellcheck disable=SC2086
    grep -qs "$text" $pattern && return 0
    kill -0 "$runner" 2>/dev/null || return 1
    sleep 2
  done
  return 1
}
