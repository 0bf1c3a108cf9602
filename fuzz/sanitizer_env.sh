# Sourced by the fuzz scripts: the sanitizer options of every fuzz run.
# libdvdread sizes tables by 32-bit lengths from the IFO (up to 4 GiB at
# once, negative ones too) and checks for a null result: requests above
# 64 MiB get null, as on a small machine, instead of stopping the run or
# costing a second each.
fuzz_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
export ASAN_OPTIONS="allocator_may_return_null=1:max_allocation_size_mb=64${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export UBSAN_OPTIONS="print_stacktrace=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
# Leaks inside libdvdread's parser are suppressed (lsan.supp); seeing where
# they were taken needs full stacks through libdvdread, which has no frame
# pointers, and full stacks on every allocation cost two thirds of the speed.
# So the fuzzing itself looks for no leaks; every input that it keeps, and
# every input of the corpus, is run once more with leak_options.
export LSAN_OPTIONS="suppressions=$fuzz_dir/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
leak_options="$ASAN_OPTIONS:fast_unwind_on_malloc=0:detect_leaks=1"
# Named frames tell our code from libdvdread's (triage.sh).
if [ -z "${ASAN_SYMBOLIZER_PATH:-}" ] && ! command -v llvm-symbolizer >/dev/null &&
    [ -x /usr/lib/llvm-14/bin/llvm-symbolizer ]; then
    export ASAN_SYMBOLIZER_PATH=/usr/lib/llvm-14/bin/llvm-symbolizer
fi
