#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A checkout in a folder that other users cannot enter (root's own /root, a mktemp -d folder): the
# tests that switch to the unprivileged user must pass there too. The GoogleTest tests are run
# from such a folder, as ctest runs them from a build folder inside such a checkout.
source "$(dirname "$0")/lib.sh" "$@"
source "$(dirname "$0")/install_lib.sh"

[ ${#KV_AS[@]} -gt 0 ] || { echo "not run as root: no test switches to another user"; exit 77; }
TESTS=$KV_BUILD/tests/kvpriest_tests
[ -x "$TESTS" ] || { echo "not ok - no $TESTS"; exit 1; }

private_folder_is_closed() {
  local private=$KV_WORK/private
  mkdir -m 700 "$private"
  ! "${KV_AS[@]}" test -x "$private" || { echo "the unprivileged user can enter $private"; return 1; }
}

tests_pass_from_a_private_folder() {
  (cd "$KV_WORK/private" && "$TESTS" --gtest_brief=1 >"$KV_WORK/gtest.log" 2>&1) ||
    { grep -E 'FAILED|Failure|error' "$KV_WORK/gtest.log" | head -n 20; return 1; }
}

kv_check "a folder of mode 0700 is closed to the unprivileged user" private_folder_is_closed
kv_check "the GoogleTest tests pass from inside it" tests_pass_from_a_private_folder
kv_finish
