#!/usr/bin/env bash
# Runs a test program with a fresh, empty temporary folder (TEST_TMPDIR and
# TMPDIR) and fails when the program fails or leaves anything in it.
#   tests/leaves_no_files.sh <program> [arguments...]
set -u
folder=$(mktemp -d)
TEST_TMPDIR="$folder/" TMPDIR="$folder" "$@"
status=$?
left=$(ls -A "$folder")
rm -rf "$folder"
if [ -n "$left" ]; then
  echo "$1 left in its temporary folder:"
  echo "$left"
  exit 1
fi
exit $status
