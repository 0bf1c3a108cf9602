#!/usr/bin/env bash
# Sorts the inputs that a fuzz run saved (crash-, leak-, timeout-, oom- files)
# by who is at fault, running each once more under the same options:
#   libdvdread  the first report's stack enters libdvdread through one of the
#               calls that parse what the disc holds (ifoOpen for an IFO;
#               DVDOpen2, DVDOpenFile, DVDFileStat, UDFFindFile for the UDF
#               file system) and goes wrong inside it: the library's own
#               parsing, out of reach of any caller (moved to
#               <work>/libdvdread/);
#   ours        anything else: a report in our code, in libdvdread entered
#               another way, any leak (left in <work>/ and listed);
#   unreproduced  no report when run alone (left in <work>/ and listed).
# Prints one line per input and a summary by kind and place; exits 1 when
# any input is ours. Each rerun may take FUZZ_UNIT_TIMEOUT seconds (default
# 25), so only the first FUZZ_TRIAGE_TIMEOUTS timeouts (default 10) are run
# again: the UDF target finds hundreds, all in the same loops of libdvdread
# that read a damaged descriptor's extent one block at a time; the others
# are listed as "unsorted timeout" and left in <work>/.
# Usage: triage.sh <fuzzer> <work directory>
set -uo pipefail

fuzzer=$1
work=$2
source_dir=$(cd "$(dirname "$0")/.." && pwd)
. "$source_dir/fuzz/sanitizer_env.sh"
mkdir -p "$work/libdvdread" "$work/rerun"

classify() {
    awk -v ours="$source_dir/(src|fuzz)/" \
        -v parsers='^(ifoOpen|DVDOpen2|DVDOpenFile|DVDFileStat|UDFFindFile)$' '
        function kind_of(line) {
            if (line ~ /LeakSanitizer/) return "leak"
            if (line ~ /libFuzzer: timeout/) return "timeout"
            if (line ~ /out-of-memory/) return "out-of-memory"
            if (line ~ /runtime error/) return "undefined-behaviour"
            if (line ~ /deadly signal/) return "deadly-signal"
            return "error"
        }
        # The function of a frame, else its library and offset.
        function name_of(line,   s) {
            s = line
            if (sub(/.* in /, "", s)) { sub(/[ (].*/, "", s); return s }
            if (match(line, /[a-z0-9_.]+\.so[.0-9]*\+0x[0-9a-f]+/))
                return substr(line, RSTART, RLENGTH)
            return "?"
        }
        /^SUMMARY: [A-Za-z]+: [A-Za-z-]+/ && !summary { summary = $3 }
        !kind && (/==[0-9]+==ERROR|runtime error:|ERROR: libFuzzer/) { kind = kind_of($0); next }
        kind && !decided && /^ *#[0-9]+ / {
            if ($0 ~ ours) {
                if (in_lib && last_lib ~ parsers) { verdict = "libdvdread"; where = first_lib }
                else { verdict = "ours"; where = in_lib ? first_lib " via " name_of($0) : name_of($0) }
                decided = 1
            } else if ($0 ~ /libdvdread\.so/) {
                if (!in_lib || (first_lib ~ /\.so/ && $0 ~ / in /)) first_lib = name_of($0)
                in_lib = 1; last_lib = name_of($0)
            }
            next
        }
        kind && !decided && in_lib && /^ *$/ { verdict = "ours"; where = first_lib; decided = 1 }
        END {
            if (!kind) { print "unreproduced no-report -"; exit }
            if (summary && kind == "error") kind = summary
            if (kind == "leak") verdict = "ours"
            if (!verdict) verdict = "ours"
            print verdict, kind, (where ? where : "?")
        }'
}

shopt -s nullglob
unit_timeout=${FUZZ_UNIT_TIMEOUT:-25}
timeouts_left=${FUZZ_TRIAGE_TIMEOUTS:-10}
for input in "$work"/crash-* "$work"/leak-* "$work"/timeout-* "$work"/oom-*; do
    case $(basename "$input") in
    timeout-*)
        if ((timeouts_left == 0)); then
            echo "unsorted timeout - $(basename "$input")"
            continue
        fi
        timeouts_left=$((timeouts_left - 1)) ;;
    esac
    read -r verdict kind where < <(ASAN_OPTIONS=$leak_options timeout 120 "$fuzzer" \
        -close_fd_mask=1 "-timeout=$unit_timeout" "-artifact_prefix=$work/rerun/" "$input" 2>&1 |
        classify)
    echo "$verdict $kind $where $(basename "$input")"
    [ "$verdict" = libdvdread ] && mv "$input" "$work/libdvdread/"
done | tee "$work/triage" | awk '{ print "   " $0 }'
echo "   by kind and place:"
awk '{ print $1, $2, $3 }' "$work/triage" | sort | uniq -c | awk '{ print "     " $0 }'
! grep -q '^ours ' "$work/triage"
