#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The installed launcher, started as an unprivileged user: the user folder it chooses, sets up and
# keeps; the program in tmux from an unrelated folder, saving into that folder and reading its
# edited database; no terminal, and folders that cannot be made or written, refused with the
# reason before anything is made; an installation moved elsewhere.
source "$(dirname "$0")/lib.sh" "$@"
source "$(dirname "$0")/install_lib.sh"
command -v script >/dev/null || { echo "script (util-linux) is missing"; exit 77; }

PREFIX=$(kv_install_prefix) || exit 1
SHIPPED=$PREFIX/share/kvpriest/DATA/KVSPELLS.TXT

# An installation whose program only says where it was started: the launcher's own work is then
# seen without a full screen to drive.
STUBBED=$(kv_install_prefix stubbed) || exit 1
cat >"$STUBBED/libexec/kvpriest/kvpriest" <<'EOF_STUB'
#!/bin/sh
printf 'PROGRAM STARTED IN %s\n' "$(pwd -P)"
EOF_STUB

# The user folder holds its three parts, the database a copy of the shipped one.
holds_three_parts() {
  [ -d "$1/SPECIALT" ] && [ -d "$1/KORVALEN" ] && cmp -s "$SHIPPED" "$1/DATA/KVSPELLS.TXT" ||
    { echo "not a fresh user folder: $1"; ls -lR "$1"; return 1; }
}

# Starts the launcher through the PATH in tmux, as the unprivileged user from an unrelated
# folder, and echoes its exit code when it ends.
start_in_tmux() {
  kv_start 80 25 "cd / && $KV_AS_TEXT env -u XDG_DATA_HOME -u KVPRIEST_HOME HOME=$1 PATH=$PREFIX/bin:/usr/bin:/bin \
    kvpriest; echo EXIT-CODE \$?; sleep 30"
}

first_start_then_a_second_one_keeps_the_users_files() {
  local home dir
  home=$(kv_user_dir home-first)
  dir=$home/.local/share/kvpriest
  start_in_tmux "$home"
  kv_wait_for "Alt-X Quit" || return 1
  holds_three_parts "$dir" || return 1
  kv_edit_sand_caller || return 1
  kv_keys F2
  kv_wait_for "Savename: SAND_CAL" || return 1
  kv_keys Enter
  kv_wait_file "$dir/KORVALEN/SAND_CAL.KVP" || return 1
  kv_keys M-x
  kv_wait_for "EXIT-CODE 0" || return 1
  kv_stop
  cp "$dir/KORVALEN/SAND_CAL.KVP" "$KV_WORK/saved.kvp"

  # The user's own spell at the end of the database: the next start must keep it and read it.
  printf '%-36s%-11s    self\r\n' "__ Quartz Lantern" "E" >>"$dir/DATA/KVSPELLS.TXT"
  cp "$dir/DATA/KVSPELLS.TXT" "$KV_WORK/edited.txt"
  start_in_tmux "$home"
  kv_wait_for "Alt-X Quit" || return 1
  kv_keys F3
  kv_wait_for "File to open:" || return 1
  kv_keys Enter
  kv_wait_for "Character Class: Sand Caller" || return 1
  kv_type M-p f || return 1
  kv_wait_for "Filename: SAND_CAL" || return 1
  kv_keys Enter
  kv_wait_file "$dir/SPECIALT/SAND_CAL.TXT" || return 1
  kv_keys M-x
  kv_wait_for "EXIT-CODE 0" || return 1
  kv_stop
  cmp -s "$KV_WORK/saved.kvp" "$dir/KORVALEN/SAND_CAL.KVP" || { echo "the profile changed"; return 1; }
  cmp -s "$KV_WORK/edited.txt" "$dir/DATA/KVSPELLS.TXT" || { echo "the edited database was replaced"; return 1; }
  grep -qF "Quartz Lantern" "$dir/SPECIALT/SAND_CAL.TXT" || { echo "the index was not made from the user's database"; return 1; }
}

# Runs a command that starts a stubbed launcher, as the user on a terminal, from the current
# folder: the launcher must set the folder given up (relative to the current one) and start the
# program in it.
starts_in() {
  local home=$1 folder=$2 out code
  shift 2
  out=$(kv_as_user_on_terminal "$home" "$@")
  code=$?
  [ "$code" -eq 0 ] && [ "$out" = "PROGRAM STARTED IN $(cd "$folder" 2>/dev/null && pwd -P)" ] ||
    { echo "the program did not start in $folder (exit code $code): $out"; return 1; }
}
# The same for the stubbed launcher with these settings (NAME=VALUE).
setup_only() {
  local home=$1 folder=$2
  shift 2
  starts_in "$home" "$folder" "$@" "$STUBBED/bin/kvpriest"
}

# settings beside HOME=$W/home (W: a folder of the user's own, the current folder) | where the
# user folder must be made, relative to W
choices=(
  "|home/.local/share/kvpriest"
  "KVPRIEST_HOME=\$W/campaign XDG_DATA_HOME=\$W/xdg|campaign"
  "KVPRIEST_HOME=|home/.local/share/kvpriest"
  "XDG_DATA_HOME=\$W/xdg|xdg/kvpriest"
  "XDG_DATA_HOME=relative/xdg|home/.local/share/kvpriest"
  "KVPRIEST_HOME=\$W/a/b/c|a/b/c"
  "KVPRIEST_HOME=\"\$W/my campaign\"|my campaign"
  "KVPRIEST_HOME=-dash|-dash"
  "KVPRIEST_HOME=relative/folder|relative/folder"
)
n=0
folder_is_chosen() {
  local settings=$1 expected=$2 W top
  n=$((n + 1))
  W=$(kv_user_dir "choice-$n")
  kv_user_dir "choice-$n/home" >/dev/null
  eval "settings=($settings)"
  (cd "$W" && setup_only "$W/home" "$W/$expected" "${settings[@]}") || return 1
  holds_three_parts "$W/$expected" || return 1
  # Nothing was made elsewhere: W holds the home folder and the expected folder's top only.
  top=${expected%%/*}
  [ "$(LC_ALL=C ls "$W" | tr '\n' ' ')" = "$(printf '%s\n' home "$top" | LC_ALL=C sort -u | tr '\n' ' ')" ] ||
    { echo "made: $(ls "$W")"; return 1; }
  [ "$top" = home ] || [ -z "$(ls -A "$W/home")" ] || { echo "the home folder was written to"; return 1; }
  # Folders made on the way to the default folder are private; a chosen one follows the umask.
  if [ "$top" = home ]; then
    [ "$(stat -c %a "$W/home/.local" "$W/$expected" | sort -u)" = 700 ] || { echo "not private"; return 1; }
  fi
}
for choice in "${choices[@]}"; do
  kv_check "with [${choice%|*}] the user folder is ${choice#*|}" folder_is_chosen "${choice%|*}" "${choice#*|}"
done

# What the user has is kept; what is missing is added. Each case prepares a user folder (in it),
# starts the launcher on it, and checks the folder afterwards (in it).
prepares=(
  "mkdir KORVALEN && printf 'Mine\r\nE\r\n' >KORVALEN/MINE.KVP"
  "mkdir DATA SPECIALT KORVALEN && echo edited >DATA/KVSPELLS.TXT"
  "mkdir data specialt korvalen && echo mine >data/kvspells.txt"
  "mkdir DATA && ln -s ../elsewhere.txt DATA/KVSPELLS.TXT"
  "mkdir -p DATA/sub SPECIALT && echo index >SPECIALT/OLD.TXT"
)
checks=(
  "[ -d SPECIALT ] && cmp -s \"\$SHIPPED\" DATA/KVSPELLS.TXT && [ \"\$(cat KORVALEN/MINE.KVP)\" = \"\$(printf 'Mine\r\nE\r')\" ]"
  "[ \"\$(cat DATA/KVSPELLS.TXT)\" = edited ] && [ \"\$(ls -A DATA)\" = KVSPELLS.TXT ]"
  "[ \"\$(ls | tr '\n' ' ')\" = 'data korvalen specialt ' ] && [ \"\$(ls data)\" = kvspells.txt ] && [ \"\$(cat data/kvspells.txt)\" = mine ]"
  "[ -L DATA/KVSPELLS.TXT ] && [ ! -e elsewhere.txt ] && [ -d KORVALEN ] && [ -d SPECIALT ]"
  "[ -d KORVALEN ] && [ \"\$(cat SPECIALT/OLD.TXT)\" = index ] && cmp -s \"\$SHIPPED\" DATA/KVSPELLS.TXT && [ \"\$(ls -A DATA | tr '\n' ' ')\" = 'KVSPELLS.TXT sub ' ]"
)
prepared_folder_is_kept() {
  local prepare=$1 check=$2 dir
  dir=$(kv_user_dir "kept-$RANDOM")
  (cd "$dir" && eval "$prepare") || return 1
  [ ${#KV_AS[@]} -eq 0 ] || chown -R -h "$(id -u nobody):$(id -g nobody)" "$dir"
  (cd "$dir" && setup_only "$dir" "$dir" "KVPRIEST_HOME=$dir") || return 1
  (cd "$dir" && export LC_ALL=C && eval "$check") || { echo "after the start:"; ls -lRA "$dir"; return 1; }
}
for i in "${!prepares[@]}"; do
  kv_check "a user folder made by [${prepares[$i]}] is kept, its missing pieces added" \
    prepared_folder_is_kept "${prepares[$i]}" "${checks[$i]}"
done

# A folder that cannot be made or written: one line naming it and the system's reason, exit code
# 1, nothing started.
refused() {
  local expected_message=$1 out code
  shift
  out=$(cd / && kv_as_user_on_terminal "$KV_WORK/locked" "$@" "$PREFIX/bin/kvpriest")
  code=$?
  [ "$code" -eq 1 ] && [ "$out" = "$expected_message" ] || { echo "exit code $code: [$out]"; return 1; }
}
mkdir -p "$KV_WORK/locked"
chmod 555 "$KV_WORK/locked"
L=$KV_WORK/locked
hint=" (set KVPRIEST_HOME to use another folder)"
denied=": Permission denied"
kv_check "a user folder that cannot be made" refused \
  "kvpriest: cannot create the folder $L/.local/share/kvpriest$denied$hint"
kv_check "a chosen folder that cannot be made" refused \
  "kvpriest: cannot create the folder $L/new$denied" "KVPRIEST_HOME=$L/new"
kv_check "a chosen folder that is not writable" refused \
  "kvpriest: cannot write in the folder $L$denied" "KVPRIEST_HOME=$L"
kv_check "an XDG folder that cannot be made" refused \
  "kvpriest: cannot create the folder $L/kvpriest$denied$hint" "XDG_DATA_HOME=$L"
kv_check "no HOME and no chosen folder" refused \
  "kvpriest: HOME is not set: set KVPRIEST_HOME to the folder to use" "HOME="
# A folder name with control bytes (ESC, the 8-bit CSI 0x9b) is shown with "?" for them, so that
# the message cannot change the terminal; outside UTF-8 every byte above 127 is a "?" too.
odd=$(printf 'x\033[31m\2331m\303\251')
kv_check "a folder name's control bytes are not sent, C locale" refused \
  "kvpriest: cannot create the folder $L/x?[31m?1m??$denied" "LC_ALL=C" "KVPRIEST_HOME=$L/$odd"
kv_check "a folder name's control bytes are not sent, UTF-8 locale, broken UTF-8" refused \
  "kvpriest: cannot create the folder $L/x?[31m?1m??$denied" "LC_ALL=C.UTF-8" "KVPRIEST_HOME=$L/$odd"
kv_check "a folder name's control bytes are not sent, UTF-8 locale, its letters kept" refused \
  "kvpriest: cannot create the folder $L/x?[31m?1m$(printf '\303\251')$denied" "LC_ALL=C.UTF-8" \
  "KVPRIEST_HOME=$L/$(printf 'x\033[31m\302\2331m\303\251')"
printf 'x' >"$KV_WORK/plain"
kv_check "a chosen folder that is a file" refused \
  "kvpriest: cannot create the folder $KV_WORK/plain: File exists" "KVPRIEST_HOME=$KV_WORK/plain"
kv_check "a chosen folder below a file" refused \
  "kvpriest: cannot create the folder $KV_WORK/plain/sub: Not a directory" "KVPRIEST_HOME=$KV_WORK/plain/sub"

# Without a terminal the launcher ends as the program would, before it makes anything.
no_terminal="kvpriest: no terminal: standard input and output must be a terminal (and TERM not \"dumb\")."
# how the launcher is run | its settings
terminal_cases=(
  "no terminal|"
  "terminal|TERM=dumb"
  "terminal|TERM="
  "terminal, standard input elsewhere|"
)
refused_without_terminal() {
  local how=$1 settings=$2 home out code
  home=$(kv_user_dir "no-terminal-$RANDOM")
  case $how in
    "no terminal") out=$(cd / && kv_as_user "$home" $settings "$PREFIX/bin/kvpriest" 2>&1) ;;
    terminal) out=$(cd / && kv_as_user_on_terminal "$home" $settings "$PREFIX/bin/kvpriest") ;;
    *) out=$(cd / && kv_as_user_on_terminal "$home" sh -c 'exec "$0" </dev/null' "$PREFIX/bin/kvpriest") ;;
  esac
  code=$?
  [ "$code" -eq 1 ] && [ "$out" = "$no_terminal" ] || { echo "exit code $code: [$out]"; return 1; }
  [ -z "$(ls -A "$home")" ] || { echo "made: $(ls -A "$home")"; return 1; }
}
for spec in "${terminal_cases[@]}"; do
  kv_check "${spec%|*} [${spec#*|}]: refused before anything is made" refused_without_terminal "${spec%|*}" "${spec#*|}"
done

# The installation moved elsewhere and reached through a symbolic link on the PATH: the launcher
# finds the program and the shipped database from its own folder.
moved_installation_runs() {
  local moved=$KV_WORK/moved home
  cp -a "$STUBBED" "$moved"
  mv "$STUBBED" "$KV_WORK/gone"
  mkdir -p "$KV_WORK/path"
  ln -s ../moved/bin/kvpriest "$KV_WORK/path/kvpriest"
  home=$(kv_user_dir home-moved)
  SHIPPED=$moved/share/kvpriest/DATA/KVSPELLS.TXT
  (cd "$home" && starts_in "$home" "$home/.local/share/kvpriest" "PATH=$KV_WORK/path:/usr/bin:/bin" sh -c kvpriest) || return 1
  holds_three_parts "$home/.local/share/kvpriest" || return 1
  # Without its program: a message that names it, and no user folder made.
  rm "$moved/libexec/kvpriest/kvpriest"
  home=$(kv_user_dir home-broken)
  local out
  out=$(cd / && kv_as_user "$home" "$KV_WORK/path/kvpriest" 2>&1)
  [ $? -eq 1 ] && [ "$out" = "kvpriest: cannot find the program $moved/libexec/kvpriest/kvpriest: re-install kvpriest" ] &&
    [ -z "$(ls -A "$home")" ] || { echo "[$out]"; return 1; }
  mv "$KV_WORK/gone" "$STUBBED"
  SHIPPED=$PREFIX/share/kvpriest/DATA/KVSPELLS.TXT
}

# A start on a prepared user folder starts no command of its own: the only programs executed are
# the installed launcher and the program (a symbolic link to the launcher costs one readlink).
normal_start_runs_no_command() {
  local home trace started
  command -v strace >/dev/null || { echo "skipped: no strace"; return 0; }
  home=$(kv_user_dir home-traced)
  setup_only "$home" "$home/.local/share/kvpriest" || return 1
  trace=$home/execve.trace
  starts_in "$home" "$home/.local/share/kvpriest" strace -f -qq -e trace=execve -e signal=none -o "$trace" \
    "$STUBBED/bin/kvpriest" || return 1
  started=$(grep -c 'execve(.*) = 0' "$trace")
  [ "$started" -eq 2 ] && grep -q "execve(\"$STUBBED/libexec/kvpriest/kvpriest\"" "$trace" ||
    { echo "the launcher ran $started programs:"; cat "$trace"; return 1; }
}

# The build tree's launcher, which `make run` starts: the program and the database of the build.
build_tree_launcher_runs() {
  local home=$KV_WORK/build-home
  mkdir -p "$home"
  kv_start 80 25 "cd / && env -u XDG_DATA_HOME -u KVPRIEST_HOME HOME=$home $KV_BUILD/bin/kvpriest; \
    echo EXIT-CODE \$?; sleep 30"
  kv_wait_for "Alt-X Quit" || return 1
  kv_keys M-x
  kv_wait_for "EXIT-CODE 0" || return 1
  kv_stop
  SHIPPED=$KV_TEMPLATE/DATA/KVSPELLS.TXT holds_three_parts "$home/.local/share/kvpriest"
}

kv_check "the build tree's launcher runs the build's program in the user folder" build_tree_launcher_runs
kv_check "first start from the PATH sets up the user folder; a second keeps the profile and the edited database" \
  first_start_then_a_second_one_keeps_the_users_files
kv_check "a moved installation runs through a symbolic link on the PATH" moved_installation_runs
kv_check "a start on a prepared user folder runs no command besides the program" normal_start_runs_no_command
kv_finish
