#!/usr/bin/env bash
# libdvdread_crashes/<target>/ holds one input of each kind of crash that the
# fuzzing found inside libdvdread 6.1's own IFO parser (ifoOpen) or its UDF
# file look-up, which the program reaches on a disc so damaged (and runs in a
# child process first, so that the crash ends the child only; see
# src/disc/ifo_guard.h). They cannot join the corpus, whose
# inputs must run clean; this checks that triage.sh still puts every one of
# them on libdvdread. One that no longer crashes (a fixed libdvdread) fails
# here: move it into the corpus then.
# Usage: known_crashes.sh <fuzzer> <inputs directory> <work directory>
set -euo pipefail

fuzzer=$1
inputs=$2
work=$3
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$work"
mkdir -p "$work"
for input in "$inputs"/*; do
    cp "$input" "$work/crash-$(basename "$input")"
done
"$here/triage.sh" "$fuzzer" "$work"
! grep -qv '^libdvdread ' "$work/triage"
