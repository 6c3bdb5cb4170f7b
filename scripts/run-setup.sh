#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The set-up of `make run`: installs what building and running the program need (as root), or
# names the one command that does and fails, before anything is built.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh

set_up "make run" "${build_packages[@]}"
