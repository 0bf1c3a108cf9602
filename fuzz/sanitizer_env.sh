# Sourced by the fuzz scripts: the sanitizer options of every fuzz run.
# libdvdread sizes tables by 32-bit lengths from the IFO (up to 4 GiB at
# once, negative ones too) and checks for a null result: requests above
# 64 MiB get null, as on a small machine, instead of stopping the run or
# costing a second each. Leaks inside its parser are suppressed (lsan.supp);
# full stacks are needed to see where they were taken.
fuzz_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
export ASAN_OPTIONS="allocator_may_return_null=1:max_allocation_size_mb=64:fast_unwind_on_malloc=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export LSAN_OPTIONS="suppressions=$fuzz_dir/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
export UBSAN_OPTIONS="print_stacktrace=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
# Named frames tell our code from libdvdread's (triage.sh).
if [ -z "${ASAN_SYMBOLIZER_PATH:-}" ] && ! command -v llvm-symbolizer >/dev/null &&
    [ -x /usr/lib/llvm-14/bin/llvm-symbolizer ]; then
    export ASAN_SYMBOLIZER_PATH=/usr/lib/llvm-14/bin/llvm-symbolizer
fi
