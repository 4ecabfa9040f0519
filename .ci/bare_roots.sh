# The README's quick start tried as a newcomer meets it: on bare Debian roots
# (debootstrap's minbase with git and ca-certificates), into which the
# current commit is cloned and where the two quick-start commands of the
# README run exactly as written, as root in a clean environment. Sourced by
# .ci/run (bash), after .ci/lib.sh.
#
# Each root is made once and kept as a tarball in /var/cache/zelbanik-ci/,
# keyed by suite and architecture, for 30 days; each run unpacks a fresh copy,
# mounts /proc, /sys and /dev into it and removes it all at the end, also on
# failure.

bare_root_cache=/var/cache/zelbanik-ci
bare_root_path=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
# A folder with a space and a č, where the clone must work as well as anywhere.
bare_root_clone="/root/izvorna koda č/zelbanik"

# The Debian archive this machine's apt uses (its first source whose path
# ends in /debian), or Debian's own redirector.
bare_root_mirror() {
  local found
  found=$(cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources 2>/dev/null |
    sed -n -e 's/^deb \(\[[^]]*\] \)\{0,1\}\([a-z]*:\/\/[^ ]*\/debian\/\{0,1\}\) .*/\2/p' \
      -e 's/^URIs: *\([a-z]*:\/\/[^ ]*\/debian\/\{0,1\}\)$/\1/p' | head -n 1)
  printf '%s\n' "${found:-http://deb.debian.org/debian}"
}

# Prints why the roots cannot be made, and fails when they can.
bare_roots_unavailable() {
  local suite mirror probe
  if [ "$(id -u)" -ne 0 ]; then echo "not running as root"; return 0; fi
  if [ "${ZELBANIK_CI_BARE_ROOTS:-yes}" = no ]; then echo "ZELBANIK_CI_BARE_ROOTS=no"; return 0; fi
  if ! command -v debootstrap >/dev/null; then echo "debootstrap is not installed"; return 0; fi
  mirror=$(bare_root_mirror)
  probe=$(mktemp)
  for suite in "$@"; do
    if ! /usr/lib/apt/apt-helper download-file "$mirror/dists/$suite/InRelease" "$probe" >/dev/null 2>&1; then
      rm -f "$probe"
      echo "the archive $mirror cannot be reached for $suite"
      return 0
    fi
  done
  rm -f "$probe"
  return 1
}

# Unmounts everything under root $1 and removes it; leaves it in place, saying
# so, should anything stay mounted.
bare_root_remove() {
  local dir=$1 mounted p
  [ -d "$dir" ] || return 0
  # A build still running inside (the run was interrupted) would hold the
  # mounts and write into a root being removed.
  for p in /proc/[0-9]*; do
    if [ "$(readlink "$p/root" 2>/dev/null)" = "$dir" ]; then kill -KILL "${p#/proc/}" 2>/dev/null || true; fi
  done
  # Deepest first; /proc/self/mounts escapes a space as \040.
  for mounted in $(awk -v dir="$dir" '{ gsub(/\\040/, " ", $2) } index($2, dir "/") == 1 { print $2 }' /proc/self/mounts | sort -r); do
    umount "$mounted" 2>/dev/null || umount -l "$mounted" 2>/dev/null || true
  done
  if awk -v dir="$dir" 'index($2, dir "/") == 1 { found = 1 } END { exit !found }' /proc/self/mounts; then
    echo "still mounted under $dir; it is left in place" >&2
    return 1
  fi
  rm -rf --one-file-system "$dir"
}

# Makes the bare root of suite $1 in the folder $2: from the cached tarball,
# or with debootstrap, caching the result.
bare_root_make() {
  local suite=$1 dir=$2 arch tarball
  arch=$(dpkg --print-architecture)
  tarball=$bare_root_cache/$suite-$arch-minbase-git.tar.gz
  mkdir -p "$dir"
  if [ -n "$(find "$tarball" -mtime -30 2>/dev/null)" ]; then
    echo "unpacking the cached root $tarball"
    tar -xzpf "$tarball" -C "$dir" --numeric-owner
  else
    echo "making the root with debootstrap (cached afterwards in $tarball)"
    debootstrap --variant=minbase --include=git,ca-certificates "$suite" "$dir" "$(bare_root_mirror)" >"$dir.debootstrap.log" 2>&1 ||
      { tail -n 30 "$dir.debootstrap.log"; return 1; }
    mkdir -p "$bare_root_cache"
    tar -czpf "$tarball.$$" -C "$dir" --numeric-owner --one-file-system . && mv "$tarball.$$" "$tarball"
  fi
}

bare_root_run() {
  local dir=$1
  shift
  timeout 2400 chroot "$dir" /usr/bin/env -i PATH="$bare_root_path" HOME=/root "$@"
}

# The whole try on suite $1 in root $2, logged to standard output. Records
# the time of each phase on $2.times.
bare_root_try() {
  local suite=$1 dir=$2 started commands command count=0 out passed
  phase() { printf '%s: %4d s  %s\n' "$suite" "$(($(date +%s) - started))" "$1" >>"$dir.times"; started=$(date +%s); }
  started=$(date +%s)
  bare_root_make "$suite" "$dir"
  phase "root made"

  # The root reaches the archive as this machine does.
  cp -L /etc/resolv.conf "$dir/etc/resolv.conf"
  printf 'deb %s %s main\n' "$(bare_root_mirror)" "$suite" >"$dir/etc/apt/sources.list"
  apt-config dump | grep -i '^Acquire::[a-z]*::Proxy' >"$dir/etc/apt/apt.conf.d/01proxy" || rm -f "$dir/etc/apt/apt.conf.d/01proxy"
  mount -t proc proc "$dir/proc"
  # Read-only: a test reads files there that are shorter than they say.
  mount -t sysfs -o ro,nosuid,nodev,noexec sysfs "$dir/sys"
  # /dev with its pseudo-terminals; slave, so that unmounting it here never
  # reaches this machine's /dev.
  mount --rbind /dev "$dir/dev"
  mount --make-rslave "$dir/dev"
  git -C "$root" bundle create "$dir/root/zelbanik.bundle" HEAD 2>&1
  bare_root_run "$dir" git -c advice.detachedHead=false -c init.defaultBranch=main clone -q /root/zelbanik.bundle "$bare_root_clone"
  phase "cloned"

  # The README's quick-start commands, taken from it, so that what is tried
  # is what it says.
  commands=$(awk '/^## / { in_quick = ($0 == "## Quick start") } in_quick && /^```/ { code = !code; next } in_quick && code' "$root/README.md")
  [ "$(wc -l <<<"$commands")" -eq 2 ] || { echo "the README's quick start has not two commands: $commands"; return 1; }
  while IFS= read -r command; do
    count=$((count + 1))
    out=$dir.command$count.out
    echo "--- $command"
    if [ $count -eq 1 ]; then
      printf '7\n' | bare_root_run "$dir" sh -c 'cd "$1" && eval "$2"' sh "$bare_root_clone" "$command" >"$out" 2>&1 ||
        { cat "$out"; echo "'$command' failed"; return 1; }
      grep -q 'Izberi: ' "$out" || { cat "$out"; echo "'$command' did not show the menu"; return 1; }
      ! grep -q 'CMake Warning' "$out" || { cat "$out"; echo "'$command' gave a CMake warning"; return 1; }
      echo "the menu showed, and no CMake warning"
    else
      bare_root_run "$dir" sh -c 'cd "$1" && eval "$2"' sh "$bare_root_clone" "$command" </dev/null >"$out" 2>&1 ||
        { cat "$out"; echo "'$command' failed"; return 1; }
      passed=$(grep -E '^100% tests passed, 0 tests failed out of [1-9][0-9]*$' "$out") ||
        { cat "$out"; echo "'$command' did not pass every test"; return 1; }
      echo "$passed"
    fi
    phase "$command"
  done <<<"$commands"
}

# Tries every suite named, side by side, prints their logs and times, and
# fails when one failed.
bare_work=
bare_suites=()
bare_pids=()
bare_roots_cleanup() {
  local pid suite
  for pid in "${bare_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  [ ${#bare_pids[@]} -eq 0 ] || wait "${bare_pids[@]}" 2>/dev/null || true
  [ -n "$bare_work" ] || return 0
  for suite in "${bare_suites[@]}"; do bare_root_remove "$bare_work/$suite" || true; done
  if [ -z "$(awk -v dir="$bare_work" 'index($2, dir "/") == 1' /proc/self/mounts)" ]; then
    rm -rf --one-file-system "$bare_work"
  fi
}
try_quick_start_on_bare_roots() {
  local suite failed=() i
  bare_suites=("$@")
  bare_work=$(mktemp -d /var/tmp/zelbanik-bare-roots.XXXXXX)
  at_exit bare_roots_cleanup
  echo "mirror: $(bare_root_mirror), work folder: $bare_work"
  for suite in "${bare_suites[@]}"; do
    (
      set -euo pipefail
      bare_root_try "$suite" "$bare_work/$suite"
    ) >"$bare_work/$suite.log" 2>&1 &
    bare_pids+=($!)
  done
  for i in "${!bare_pids[@]}"; do
    suite=${bare_suites[i]}
    if wait "${bare_pids[i]}"; then
      echo "--- $suite: the quick start works"
      tail -n 12 "$bare_work/$suite.log"
    else
      echo "--- $suite: the quick start FAILED; its log:"
      cat "$bare_work/$suite.log"
      failed+=("$suite")
    fi
    cat "$bare_work/$suite.times" 2>/dev/null || true
    bare_root_remove "$bare_work/$suite"
  done
  bare_pids=()
  [ ${#failed[@]} -eq 0 ] || fail "the quick start failed on ${failed[*]}"
}
