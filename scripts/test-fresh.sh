#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# make test-fresh: the README's commands as a newcomer runs them, on a minimal Debian system made
# for this run (debootstrap --variant=minbase, with git and make only) from this machine's own apt
# source: FRESH_RELEASE=bookworm (the default) or trixie. The system is used through chroot in a
# private mount and process namespace, so nothing stays mounted or running, and no service that a
# package installs is started. In it, from a clone of this repository's HEAD in a 0700 folder
# under /root: `make run` as a normal user (it must name the install command and build nothing),
# `make run` as root in a pseudo-terminal until the first screen shows, then Alt-X; `make test`
# with CI=true (0 failed, 0 skipped); then the package: built, installed with apt-get, its three
# programs run, removed without a file left. The system is removed at the end, also when
# interrupted. The downloaded packages are kept under FRESH_CACHE (/var/cache/kvpriest-fresh) so
# that a later run is faster; the system itself is always new. The logs of the steps and of make
# test stay in FRESH_LOGS/RELEASE (/var/tmp/kvpriest-fresh-logs) until the next run. Run as root.
set -euo pipefail
cd "$(dirname "$0")/.."

# Everything is in functions, called from the last line: bash has read the whole script before
# it runs any of it, so that an edit of the script during a run does not change that run.

# The steps, run inside the namespace: scripts/test-fresh.sh --inside ROOT WORK ARCHIVES LOGS.
inside() {
  root=$2 work=$3 archives=$4 logs=$5
  jobs=${TEST_JOBS:-8}
  results=$work/results
  : >"$results"
  # The system's root a mount point of its own, as a real one is: a mount namespace made inside
  # it (a test's unshare -m) can then change its propagation.
  mount --bind "$root" "$root"
  mount -t proc proc "$root/proc"
  mount --rbind /sys "$root/sys" && mount --make-rslave "$root/sys"
  mount --rbind /dev "$root/dev" && mount --make-rslave "$root/dev"
  mount -t tmpfs -o mode=1777,nosuid,nodev tmpfs "$root/dev/shm"
  mount -t tmpfs -o mode=1777,nosuid,nodev tmpfs "$root/tmp"
  mount -t tmpfs -o mode=0755,nosuid,nodev tmpfs "$root/run"
  mkdir -p "$root/var/cache/apt/archives"
  mount --bind "$archives" "$root/var/cache/apt/archives"

  # A command in the system, as a login of root would have it: a clean environment.
  in_system() {
    chroot "$root" /usr/bin/env -i HOME=/root USER=root LOGNAME=root LANG=C.UTF-8 TERM=xterm-256color \
      PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin TEST_JOBS="$jobs" \
      bash -c "$1"
  }
  # Runs one step: its name, then the function; its output goes to its log, of which the lines
  # that say what is being done are shown as they come, and the end when it fails. Later steps
  # still run unless the step is needed (NEEDED=true).
  step_number=0
  step() {
    local name=$1 needed=$2 started=$SECONDS log status
    shift 2
    step_number=$((step_number + 1))
    log=$logs/step-$step_number.log
    echo "== step $step_number: $name (log: $log) =="
    set +e
    "$@" 2>&1 | tee "$log" | { grep --line-buffered -E '^(== |installing |fresh_pty: |total: )' | sed -u 's/^/   /'; true; }
    status=${PIPESTATUS[0]}
    set -e
    if [ "$status" -eq 0 ]; then
      echo "ok $name ($((SECONDS - started)) s)" | tee -a "$results"
    else
      tail -n 40 "$log" | sed 's/^/  | /'
      echo "FAILED $name ($((SECONDS - started)) s, exit status $status; log: $log)" | tee -a "$results"
      $needed && exit 1
    fi
    return 0
  }

  # As a normal user, make run names the one install command, fails, and builds nothing.
  newcomer_is_told() {
    in_system 'useradd -m newcomer && cp -a /root/kvpriest /home/newcomer/kvpriest &&
      chown -R newcomer: /home/newcomer/kvpriest && rm -rf /home/newcomer/kvpriest/build'
    local out status=0
    out=$(in_system 'cd /home/newcomer/kvpriest && setpriv --reuid newcomer --regid newcomer --init-groups \
      env HOME=/home/newcomer USER=newcomer LOGNAME=newcomer make run' </dev/null 2>&1) || status=$?
    echo "$out"
    [ "$status" -ne 0 ] || { echo "make run succeeded as a normal user"; return 1; }
    grep -qE '^  apt-get install cmake ninja-build g\+\+ ' <<<"$out" || { echo "no install command named"; return 1; }
    [ ! -e "$root/home/newcomer/kvpriest/build" ] || { echo "it built something: build/ exists"; return 1; }
  }
  # As root, make run installs, builds and starts; the first screen shows, Alt-X ends it.
  make_run_reaches_the_first_screen() {
    python3 scripts/fresh_pty.py --screen 'Alt-X' --timeout 1800 -- \
      chroot "$root" /usr/bin/env -i HOME=/root USER=root LOGNAME=root LANG=C.UTF-8 TERM=xterm-256color \
      PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
      bash -c 'cd /root/kvpriest && make run'
  }
  # CI=true: a skipped test fails the run unless its package is not on this release.
  make_test_passes() {
    local status=0
    in_system 'cd /root/kvpriest && CI=true make test' </dev/null | tee "$work/make-test.out" || status=$?
    [ "$status" -eq 0 ] || return "$status"
    grep -qE '^total: [1-9][0-9]* passed, 0 failed, 0 skipped$' "$work/make-test.out" ||
      { echo "the totals are not all passed"; return 1; }
  }
  deb_installs() {
    in_system 'cd /root/kvpriest && make deb && apt-get install -y ./build/kvpriest_*.deb && dpkg -L kvpriest >/root/kvpriest-files'
  }
  programs_run() {
    in_system 'set -e
      out=$(kvpriest --help); echo "$out"
      grep -qF "Built with printing to CUPS queues." <<<"$out"
      grep -qF "Built with printing to PDF (kvpriest-pdf)." <<<"$out"
      kvpriest-index --database /usr/share/kvpriest/DATA/KVSPELLS.TXT --check
      kvpriest-index --database /usr/share/kvpriest/DATA/KVSPELLS.TXT --class "Sand Caller" --spheres Ef \
        --document >/tmp/index.prn
      grep -qF "Sand Caller" /tmp/index.prn
      /usr/libexec/kvpriest/kvpriest-pdf </tmp/index.prn >/tmp/index.pdf
      [ "$(head -c 5 /tmp/index.pdf)" = "%PDF-" ]
      echo "kvpriest-pdf: $(wc -c </tmp/index.pdf) bytes of PDF"'
  }
  removed_without_a_trace() {
    in_system 'apt-get purge -y kvpriest || exit 1
      left=0
      while IFS= read -r path; do
        [ -e "$path" ] || [ -L "$path" ] || continue
        dpkg -S "$path" >/dev/null 2>&1 && continue
        echo "left behind: $path"
        left=1
      done </root/kvpriest-files
      exit $left'
  }

  step "make run as a normal user names the install command and builds nothing" false newcomer_is_told
  step "make run as root installs, builds and reaches the first screen; Alt-X ends it" true \
    make_run_reaches_the_first_screen
  step "make test (CI=true): every test passed, none skipped" false make_test_passes
  step "make deb, and apt-get install of the package" true deb_installs
  step "kvpriest --help, kvpriest-index on the shipped database, kvpriest-pdf" false programs_run
  step "apt-get purge removes every file of the package" false removed_without_a_trace
}

# The run: the system made, the steps inside the namespace, the summary, the system removed.
outside() {
  source scripts/packages.sh
  release=${FRESH_RELEASE:-bookworm}
  cache=${FRESH_CACHE:-/var/cache/kvpriest-fresh}
  started=$SECONDS
  [ "$(id -u)" -eq 0 ] || { echo "make test-fresh makes a Debian system and mounts in it: run it as root" >&2; exit 1; }
  set_up "make test-fresh" debootstrap python3 git util-linux || exit 1

  # This machine's Debian mirror, from its apt sources (deb822 or one-line), not the security one.
  mirror=$(cat /etc/apt/sources.list.d/*.sources 2>/dev/null | sed -n 's/^URIs:[[:space:]]*//p' |
    tr ' ' '\n' | grep -v -e security -e '^$' | head -n 1 || true)
  [ -n "$mirror" ] || mirror=$(cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null |
    sed -n 's/^deb[[:space:]]\+\(\[[^]]*\][[:space:]]\+\)\?\([^[:space:]]\+\).*/\2/p' | grep -v security | head -n 1 || true)
  [ -n "$mirror" ] || { echo "no Debian mirror found in /etc/apt/sources.list or /etc/apt/sources.list.d" >&2; exit 1; }
  commit=$(git rev-parse --short HEAD)
  echo "== make test-fresh: Debian $release from $mirror, commit $commit (what is not committed is not tried) =="

  # One run at a time for each release: apt locks the downloaded packages that runs share.
  mkdir -p "$cache"
  exec 9>"$cache/$release.lock"
  if ! flock -n 9; then
    echo "== another make test-fresh of $release is running: waiting for it =="
    flock 9
  fi
  work=$(mktemp -d /var/tmp/kvpriest-fresh.XXXXXX)
  root=$work/root
  # The logs outlive the system, until the next run of the release.
  logs=${FRESH_LOGS:-/var/tmp/kvpriest-fresh-logs}/$release
  rm -rf "$logs"
  mkdir -p "$logs"
  inner=
  # The system goes when the run ends, however it ends: the namespace first (its processes die with
  # it, its mounts with them), then the folder, only once nothing is mounted in it.
  clean_up() {
    local status=$?
    trap - EXIT INT TERM HUP
    case $status in 129 | 130 | 143) echo "== interrupted: removing the system ==" >&2 ;; esac
    if [ -n "$inner" ]; then
      # unshare passes no signal on; its child is the namespace's first process, whose end by
      # SIGKILL ends every process in the namespace.
      kill -KILL $(ps -o pid= --ppid "$inner") 2>/dev/null || true
      wait "$inner" 2>/dev/null || true
    fi
    if grep -qF " $work/" /proc/self/mountinfo; then
      echo "still mounted under $work: left in place" >&2
    else
      rm -rf --one-file-system "$work"
    fi
    exit "$status"
  }
  trap clean_up EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM
  trap 'exit 129' HUP

  results=()
  step_started=$SECONDS
  # The base system's packages are downloaded once a week into a tarball; the system is unpacked
  # from it anew each run.
  tarball=$cache/$release-minbase.tgz
  echo "== step 0: a minimal Debian $release system with git and make (debootstrap; log: $logs/debootstrap.log) =="
  if [ ! -s "$tarball" ] || [ -n "$(find "$tarball" -mtime +7 2>/dev/null)" ]; then
    rm -rf "$work/download"
    if ! debootstrap --variant=minbase --include=git,make --make-tarball="$tarball.new" "$release" "$work/download" "$mirror" \
      >"$logs/debootstrap.log" 2>&1; then
      tail -n 20 "$logs/debootstrap.log"
      echo "FAILED a minimal $release system (debootstrap could not download it)"
      exit 1
    fi
    mv -f "$tarball.new" "$tarball"
    rm -rf "$work/download"
  fi
  if ! debootstrap --variant=minbase --include=git,make --unpack-tarball="$tarball" "$release" "$root" "$mirror" \
    >>"$logs/debootstrap.log" 2>&1; then
    tail -n 20 "$logs/debootstrap.log"
    echo "FAILED a minimal $release system (debootstrap)"
    exit 1
  fi
  # No service starts from a package's installation; names are looked up as on this machine.
  printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
  chmod 0755 "$root/usr/sbin/policy-rc.d"
  cp -L /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true
  results+=("ok a minimal Debian $release system with git and make ($((SECONDS - step_started)) s)")

  # The clone, as a newcomer makes it: in a folder of root's that only root may enter.
  git clone -q "$(pwd)" "$root/root/kvpriest"
  chmod 0700 "$root/root/kvpriest"

  # The packages that apt downloads are kept for the next run of this release.
  archives=$cache/$release-archives
  mkdir -p "$archives/partial"

  unshare --mount --pid --fork --kill-child --propagation private \
    bash scripts/test-fresh.sh --inside "$root" "$work" "$archives" "$logs" &
  inner=$!
  status=0
  wait "$inner" || status=$?
  inner=
  # make test's own logs are kept with the steps'.
  for log in build-test/test.log build-sanitize/test.log build-fuzz/fuzz.log; do
    [ ! -f "$root/root/kvpriest/$log" ] || cp "$root/root/kvpriest/$log" "$logs/make-test-${log%%/*}.log"
  done

  echo
  echo "== make test-fresh ($release, commit $commit): one line per step =="
  [ ! -f "$work/results" ] || mapfile -t -O "${#results[@]}" results <"$work/results"
  passed=0 failed=0
  for line in "${results[@]}"; do
    echo "$line"
    case $line in ok*) passed=$((passed + 1)) ;; *) failed=$((failed + 1)) ;; esac
  done
  [ "$status" -eq 0 ] || [ "$failed" -gt 0 ] || { echo "FAILED the steps ended early (exit status $status)"; failed=$((failed + 1)); }
  echo "time: $(((SECONDS - started) / 60)) min $(((SECONDS - started) % 60)) s"
  echo "logs: $logs"
  echo "fresh $release: $passed passed, $failed failed"
  [ "$failed" -eq 0 ]
}

if [ "${1:-}" = --inside ]; then inside "$@"; else outside "$@"; fi; exit
