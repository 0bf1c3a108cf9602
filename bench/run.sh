#!/usr/bin/env bash
# Times discvault against two floors over the same bytes, with the page cache
# warm: `dd bs=1M` of each file (a copy through user memory in 1 MiB chunks)
# and `cp -r` (the kernel copying the files). For each disc size it takes a
# small DVD-Video disc authored by disc_author (bench/disc.plan), extends its
# title VOBs with random blocks to the size, and makes it a directory tree and
# a UDF image. Then it runs every command
# once untimed (and checks what discvault wrote), and ROUNDS interleaved timed
# rounds, and prints medians, throughput, peak resident memory and the median
# of the per-round ratios to each floor. The checks have floors of their own:
# -M --checksums against the larger of -M and sha256sum over the same files in
# each round, -M --verify (of a backup made once per size) against cmp of each
# file with the disc's. This is a benchmark, not a test: it fails only when a
# command fails or writes the wrong bytes. Last, it times the IFO guard's parse
# in a child against a plain parse of each IFO, and the work on a very large
# rescue map and manifest.
set -euo pipefail

usage() {
    cat >&2 <<EOF
Usage: bench/run.sh [-p program] [-b baseline] [-a author] [-s sizes] [-r rounds] [-w workdir] [-k] [-i] [-d]
  -p program  the discvault binary (default build/dev/discvault)
  -b baseline another discvault binary (an earlier build) whose backups run in
              the same rounds; each backup row is then held to 1.02 x its own
  -a author   the disc_author tool (default build/dev/tests/author/disc_author)
  -s sizes    disc sizes in MiB, comma-separated (default 256,1024,4096);
              a size that the disk or the memory has no room for is skipped
  -r rounds   timed rounds per size (default 7)
  -w workdir  where discs and backups go, on the disk to measure
              (default build/bench-work)
  -k          keep the discs of the last size
  -i          only the rows of --image (the whole disc as one image), at each size
  -d          only the rows of one bad area by where it lies (a played cell, what
              no chain plays, outside every file), at each size; minutes at 256
EOF
    exit 1
}

program=build/dev/discvault
baseline=""
author=build/dev/tests/author/disc_author
sizes=256,1024,4096
rounds=7
work=build/bench-work
keep=0
only_image=0
only_damage=0
while getopts "p:b:a:s:r:w:kidh" opt; do
    case $opt in
    p) program=$OPTARG ;;
    b) baseline=$OPTARG ;;
    a) author=$OPTARG ;;
    s) sizes=$OPTARG ;;
    r) rounds=$OPTARG ;;
    w) work=$OPTARG ;;
    k) keep=1 ;;
    i) only_image=1 ;;
    d) only_damage=1 ;;
    *) usage ;;
    esac
done
[[ $rounds =~ ^[1-9][0-9]*$ ]] || usage
[[ $sizes =~ ^[0-9]+(,[0-9]+)*$ ]] || usage
[ -x "$program" ] || { echo "bench: no program at $program (make build first)" >&2; exit 1; }
program=$(cd "$(dirname "$program")" && pwd)/$(basename "$program")
if [ -n "$baseline" ]; then
    [ -x "$baseline" ] || { echo "bench: no baseline program at $baseline" >&2; exit 1; }
    baseline=$(cd "$(dirname "$baseline")" && pwd)/$(basename "$baseline")
fi
[ -x "$author" ] || { echo "bench: no disc_author at $author (make build first)" >&2; exit 1; }
author=$(cd "$(dirname "$author")" && pwd)/$(basename "$author")
((rounds >= 7)) || echo "bench: $rounds rounds; the targets are judged on at least 7" >&2

here=$(cd "$(dirname "$0")" && pwd)
if [ ! -x /usr/bin/time ]; then
    DISCVAULT_SETUP_EXTRA=time "$here/../scripts/setup.sh"
fi
for tool in ffmpeg dvdauthor genisoimage jq; do
    command -v "$tool" >/dev/null || "$here/../scripts/setup.sh"
done

mkdir -p "$work"
work=$(cd "$work" && pwd)
label=BENCHDISC
mib=$((1024 * 1024))

# --- the disc ------------------------------------------------------------

# Makes $disc/tree and $disc/disc.iso of about $1 MiB in all from the authored
# disc (made once in $work/authored); sets title_bytes and disc_bytes.
make_disc() {
    local size_mib=$1 vts others want bytes
    "$author" author "$here/disc.plan" "$work/authored"
    rm -rf "$disc"
    mkdir -p "$disc"
    cp -r "$work/authored/root" "$disc/tree"
    vts=$disc/tree/VIDEO_TS
    others=$(($(stat -c %s "$vts"/* | paste -sd+) - $(stat -c %s "$vts/VTS_01_1.VOB")))
    want=$((size_mib * mib - others))
    want=$((want / 2048 * 2048))
    bytes=$(stat -c %s "$vts/VTS_01_1.VOB")
    ((want > bytes)) || { echo "bench: $size_mib MiB is too small a disc" >&2; exit 1; }
    "$author" extend "$disc/tree" 1 "$want"
    title_bytes=$want
    disc_bytes=$((want + others))
    "$author" image -udf "$disc/tree" "$label" "$disc/disc.iso"
}

# --- the commands ----------------------------------------------------------

out() { echo "$work/out"; }

copy_dd() { # destination files...
    local dest=$1 f
    shift
    mkdir -p "$dest"
    for f in "$@"; do
        dd if="$f" of="$dest/${f##*/}" bs=1M status=none || return 1
    done
}

copy_dd_flushed() { # destination files...: each file flushed to the disk as dd ends
    local dest=$1 f
    shift
    mkdir -p "$dest"
    for f in "$@"; do
        dd if="$f" of="$dest/${f##*/}" bs=1M conv=fdatasync status=none || return 1
    done
}

run_named() { # name: runs one command with its output in $work/out
    local o
    o=$(out)
    case $1 in
    M_image) "$program" -M -i "$disc/disc.iso" -o "$o" ;;
    M_tree) "$program" -M -i "$disc/tree" -n "$label" -o "$o" ;;
    t1_image) "$program" -t 1 -i "$disc/disc.iso" -o "$o" ;;
    M_rescue) "$program" -M --rescue -i "$disc/disc.iso" -o "$o" ;;
    t1_rescue) "$program" -t 1 --rescue -i "$disc/disc.iso" -o "$o" ;;
    M_image_base) "$baseline" -M -i "$disc/disc.iso" -o "$o" ;;
    M_tree_base) "$baseline" -M -i "$disc/tree" -n "$label" -o "$o" ;;
    t1_image_base) "$baseline" -t 1 -i "$disc/disc.iso" -o "$o" ;;
    M_rescue_base) "$baseline" -M --rescue -i "$disc/disc.iso" -o "$o" ;;
    M_sums_base) "$baseline" -M --checksums -i "$disc/disc.iso" -o "$o" ;;
    dd_all) copy_dd "$o/$label/VIDEO_TS" "$disc"/tree/VIDEO_TS/* ;;
    ddf_all) copy_dd_flushed "$o/$label/VIDEO_TS" "$disc"/tree/VIDEO_TS/* ;;
    ddf_title) copy_dd_flushed "$o/$label/VIDEO_TS" "${title_files[@]}" ;;
    # sync with the files named flushes those files alone, not what other
    # programs on the machine left dirty
    dds_all) copy_dd "$o/$label/VIDEO_TS" "$disc"/tree/VIDEO_TS/* && sync "$o/$label/VIDEO_TS"/* ;;
    cp_all) mkdir -p "$o/$label" && cp -r "$disc/tree/VIDEO_TS" "$o/$label/" ;;
    dd_title) copy_dd "$o/$label/VIDEO_TS" "${title_files[@]}" ;;
    cp_title) mkdir -p "$o/$label/VIDEO_TS" && cp -r "${title_files[@]}" "$o/$label/VIDEO_TS/" ;;
    M_sums) "$program" -M --checksums -i "$disc/disc.iso" -o "$o" ;;
    sha_all) sha256sum "$disc"/tree/VIDEO_TS/* >/dev/null ;;
    # verify and cmp read a backup made once per size, in $work/verify
    verify_image) "$program" -M --verify -i "$disc/disc.iso" -o "$work/verify" ;;
    cmp_all)
        local f
        for f in "$disc"/tree/VIDEO_TS/*; do
            cmp "$f" "$work/verify/$label/VIDEO_TS/${f##*/}" || return 1
        done ;;
    esac
}

names=(M_image M_tree t1_image dd_all cp_all dd_title cp_title M_sums sha_all verify_image cmp_all
    M_rescue t1_rescue ddf_all ddf_title dds_all)
declare -A caption=(
    [M_image]="discvault -M, image" [M_tree]="discvault -M, tree" [t1_image]="discvault -t 1, image"
    [dd_all]="dd bs=1M, all files" [cp_all]="cp -r, all files"
    [dd_title]="dd bs=1M, title VOBs" [cp_title]="cp -r, title VOBs"
    [M_sums]="-M --checksums, image" [sha_all]="sha256sum, all files"
    [verify_image]="-M --verify, image" [cmp_all]="cmp, all files"
    [M_rescue]="-M --rescue, image" [t1_rescue]="-t 1 --rescue, image"
    [ddf_all]="dd conv=fdatasync, all" [ddf_title]="dd conv=fdatasync, title"
    [dds_all]="dd bs=1M + sync, all")
# Which floors each command is held against, and over how many bytes.
declare -A floor_dd=([M_image]=dd_all [M_tree]=dd_all [t1_image]=dd_title [dd_all]=dd_all
    [cp_all]=dd_all [dd_title]=dd_title [cp_title]=dd_title [M_sums]=dd_all [sha_all]=dd_all
    [verify_image]=dd_all [cmp_all]=dd_all [M_rescue]=dd_all [t1_rescue]=dd_title
    [ddf_all]=dd_all [ddf_title]=dd_title [dds_all]=dd_all)
declare -A floor_cp=([M_image]=cp_all [M_tree]=cp_all [t1_image]=cp_title [dd_all]=cp_all
    [cp_all]=cp_all [dd_title]=cp_title [cp_title]=cp_title [M_sums]=cp_all [sha_all]=cp_all
    [verify_image]=cp_all [cmp_all]=cp_all [M_rescue]=cp_all [t1_rescue]=cp_title
    [ddf_all]=cp_all [ddf_title]=cp_title [dds_all]=cp_all)
# The checks' own floors and targets: a manifest written beside the copy
# costs no more than the slower of the copy and sha256sum over the same
# files (per round, the larger of the two); verify no more than cmp of the
# backup with the disc's tree; a rescue of a disc without bad blocks no more
# than the same mode without it.
declare -A floor_own=([M_sums]="M_image sha_all" [verify_image]=cmp_all [M_rescue]=M_image
    [t1_rescue]=t1_image)
declare -A target_own=([M_sums]=1.1 [verify_image]=1.2 [M_rescue]=1.05 [t1_rescue]=1.05)
own_names=(M_sums verify_image M_rescue t1_rescue)
# Every run flushes what it wrote before its record line: each backup held
# against dd bs=1M conv=fdatasync of the same bytes (each file flushed as
# its dd ends), and plain -M against dd bs=1M with a sync of the files after
# it. "name floor" pairs; each within 1.05 x.
flush_rows=("M_image ddf_all" "M_tree ddf_all" "t1_image ddf_title" "M_rescue ddf_all"
    "t1_rescue ddf_title" "M_sums ddf_all" "M_image dds_all" "M_tree dds_all")
flush_target=1.05
# With a baseline, its backups run in the same rounds, each pair back to
# back (the baseline first in every other round), so that the two see the
# same load on the machine and the same page cache. The rescue and the
# checksums flush what they wrote before their map and manifest: against
# the baseline their rows show what that costs (the sync before every timed
# run leaves no dirty data of the run before).
backups=(M_image M_tree t1_image M_rescue M_sums)
if [ -n "$baseline" ]; then
    for name in "${backups[@]}"; do
        names+=("${name}_base")
        caption[${name}_base]="${caption[$name]} (baseline)"
        floor_dd[${name}_base]=${floor_dd[$name]}
        floor_cp[${name}_base]=${floor_cp[$name]}
    done
fi

# Runs one command on an empty output directory, under /usr/bin/time for the
# peak resident memory; appends "round name seconds kib" to $samples.
timed() { # round name
    local o t0 t1 rss script
    o=$(out)
    script="$(declare -f run_named copy_dd copy_dd_flushed out); $(declare -p program baseline disc label work title_files); run_named $2"
    rm -rf "$o"
    sync
    t0=$EPOCHREALTIME
    if ! /usr/bin/time -f %M -o "$work/rss" bash -c "$script" >"$work/log" 2>&1; then
        echo "bench: $2 failed:" >&2
        cat "$work/log" >&2
        exit 1
    fi
    t1=$EPOCHREALTIME
    rss=$(tail -n 1 "$work/rss")
    echo "$1 $2 $(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.6f", b - a }') $rss" >>"$samples"
}

check_output() { # name: what discvault wrote is the disc's bytes
    local o=$(out)/$label/VIDEO_TS f
    case $1 in
    M_image | M_tree | M_sums | M_rescue | M_image_base | M_tree_base)
        diff -r "$disc/tree/VIDEO_TS" "$o" >/dev/null || {
            echo "bench: $1 wrote a VIDEO_TS that differs from the disc's" >&2
            exit 1
        }
        [ "$1" != M_sums ] || (cd "$o/.." && sha256sum --quiet --strict -c SHA256SUMS) || {
            echo "bench: $1 wrote a SHA256SUMS that sha256sum -c refuses" >&2
            exit 1
        } ;;
    t1_image | t1_rescue | t1_image_base)
        cmp -s <(cat "${title_files[@]}") <(for f in "$o"/VTS_01_[1-9].VOB; do cat "$f"; done) || {
            echo "bench: $1 wrote title VOBs that differ from the disc's" >&2
            exit 1
        } ;;
    esac
}

# --- the table ---------------------------------------------------------------

median() { sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

column_of() { awk -v n="$1" -v c="$2" '$2 == n { print $c }' "$samples"; }

ratios() { # name floor [floor2]: the per-round ratios, to the larger floor of the round
    awk -v n="$1" -v f="$2" -v g="${3:-}" '$2 == n { a[$1] = $3 }
        ($2 == f || $2 == g) && (!($1 in b) || $3 > b[$1]) { b[$1] = $3 }
        END { for (r in a) if (r in b && b[r] > 0) print a[r] / b[r] }' "$samples"
}

report() { # size_mib
    local name bytes wall kib mibs rdd rcp
    printf "\n== disc of %s MiB: %s bytes in all, %s bytes of title VOBs; %s rounds, medians\n" \
        "$1" "$disc_bytes" "$title_bytes" "$rounds"
    printf "%-24s %10s %9s %9s %10s %7s %7s\n" command MiB "wall s" "MiB/s" "peak RSS" "x dd" "x cp"
    for name in "${names[@]}"; do
        case ${floor_dd[$name]} in dd_all) bytes=$disc_bytes ;; *) bytes=$title_bytes ;; esac
        wall=$(column_of "$name" 3 | median)
        kib=$(column_of "$name" 4 | sort -n | tail -n 1)
        rdd=$(ratios "$name" "${floor_dd[$name]}" | median)
        rcp=$(ratios "$name" "${floor_cp[$name]}" | median)
        mibs=$(awk -v b="$bytes" -v s="$wall" 'BEGIN { printf "%.0f", b / 1048576 / s }')
        printf "%-24s %10.1f %9.3f %9s %6.1f MiB %7.2f %7.2f\n" "${caption[$name]}" \
            "$(awk -v b="$bytes" 'BEGIN { print b / 1048576 }')" "$wall" "$mibs" \
            "$(awk -v k="$kib" 'BEGIN { print k / 1024 }')" "$rdd" "$rcp"
        echo "$1 $name $wall $kib $rdd $rcp $bytes" >>"$summary"
    done
    printf "%-24s %-28s %7s\n" command "held against" ratio
    for name in "${own_names[@]}"; do
        # shellcheck disable=SC2086 # the floors are one or two names
        rown=$(ratios "$name" ${floor_own[$name]} | median)
        printf "%-24s %-28s %7.2f\n" "${caption[$name]}" "${floor_own[$name]/ / or }" "$rown"
        kib=$(column_of "$name" 4 | sort -n | tail -n 1)
        echo "$1 $name $rown $kib ${target_own[$name]}" >>"$own_summary"
    done
}

# Each backup against the floor that flushes the same bytes.
report_flushed() { # size_mib
    local row name floor ratio
    printf "%-24s %-28s %7s\n" command "held against (flushed)" ratio
    for row in "${flush_rows[@]}"; do
        read -r name floor <<<"$row"
        ratio=$(ratios "$name" "$floor" | median)
        printf "%-24s %-28s %7.2f\n" "${caption[$name]}" "${caption[$floor]}" "$ratio"
        echo "$1 $name $floor $ratio" >>"$flush_summary"
    done
}

# The backups against the baseline's: the median of the per-round ratios.
report_baseline() { # size_mib
    local name ratio
    printf "\n== disc of %s MiB against the baseline %s\n" "$1" "$baseline"
    printf "%-24s %10s\n" command "x baseline"
    for name in "${backups[@]}"; do
        ratio=$(ratios "$name" "${name}_base" | median)
        case $name in
        M_rescue | M_sums)
            # What the flush before the map or the manifest costs: not held to 1.02.
            printf "%-24s %10.3f  (flushes what it wrote)\n" "${caption[$name]}" "$ratio" ;;
        *)
            printf "%-24s %10.3f\n" "${caption[$name]}" "$ratio"
            echo "$1 $name $ratio" >>"$summary_base" ;;
        esac
    done
}

# Every backup row within 1.02 x the baseline's, at every size.
verdict_baseline() {
    printf "\n== target: every backup within 1.02 x the baseline\n"
    awk '{ printf "%-8s MiB %-12s %7.3f\n", $1, $2, $3; if ($3 > 1.02) slow = 1 }
        END { print (slow ? "MISSED: slower than 1.02 x the baseline" : "target met") }' \
        "$summary_base"
}

# A row is linear when its seconds per GiB stay within 1.3 times each other
# over the sizes, or when its ratio to one of the floors at the largest size
# is at most 0.2 above its smallest ratio to that floor: it then grows no
# faster than that floor, whatever the page cache and the disk's write-back
# do at that size (both floors are noisy on a shared machine; a cost of the
# program's own that grows faster shows against both).
verdict() {
    local name
    printf "\n== targets: -M and -t 1 within 1.2 x dd bs=1M; peak RSS under 16 MiB; linear growth\n"
    printf "%-24s %10s %7s %7s %10s %9s\n" command "disc MiB" "x dd" "x cp" "peak RSS" "s per GiB"
    for name in M_image M_tree t1_image; do
        awk -v n="$name" -v c="${caption[$name]}" '$2 == n {
                s = $3 / ($7 / 1073741824)
                printf "%-24s %10s %7.2f %7.2f %6.1f MiB %9.3f\n", c, $1, $5, $6, $4 / 1024, s
                if ($5 > 1.2) slow = 1; if ($4 >= 16384) big = 1
                if (smin == "" || s < smin) smin = s; if (s > smax) smax = s
                if (dmin == "" || $5 < dmin) dmin = $5; if (cmin == "" || $6 < cmin) cmin = $6
                if ($1 + 0 > lsize) { lsize = $1 + 0; dlast = $5; clast = $6 } }
            END { v = ""; if (slow) v = v " slower than 1.2 x dd;"; if (big) v = v " RSS over 16 MiB;"
                if (smax / smin > 1.3 && dlast - dmin > 0.2 && clast - cmin > 0.2) v = v " not linear;"
                printf "%-24s %s\n", "", (v == "" ? "targets met" : "MISSED:" v) }' "$summary"
    done
    printf "\n== targets: -M --checksums within 1.1 x the larger of -M and sha256sum, -M --verify\n"
    printf "   within 1.2 x cmp of the two trees; peak RSS under 16 MiB\n"
    printf "%-24s %10s %7s %7s %10s\n" command "disc MiB" ratio target "peak RSS"
    awk -v names="${own_names[*]}" 'BEGIN { split(names, list, " ") }
        { printf "%-24s %10s %7.2f %7s %6.1f MiB\n", $2, $1, $3, $5, $4 / 1024
          if ($3 > $5) slow[$2] = 1; if ($4 >= 16384) big[$2] = 1 }
        END { for (i in list) { n = list[i]; v = ""
                if (slow[n]) v = v " over its target;"; if (big[n]) v = v " RSS over 16 MiB;"
                printf "%-24s %s\n", n, (v == "" ? "targets met" : "MISSED:" v) } }' "$own_summary"
}

# The scrambled-pack count of every backup, timed alone over the disc's bytes
# (discvault_scramble_cost, built beside the program), against the median of
# -M from the image, which includes it.
scramble_cost() { # size_mib
    local tool seconds wall
    tool=$(dirname "$program")/discvault_scramble_cost
    [ -x "$tool" ] || return 0
    seconds=$("$tool" "${title_files[0]}" "$disc_bytes")
    wall=$(column_of M_image 3 | median)
    awk -v t="$seconds" -v w="$wall" 'BEGIN {
        printf "%-24s %.4f s alone over the disc: -M, image at %.4f x its time without it\n",
            "scrambled-pack count", t, w / (w - t) }'
}

# --- the reports -------------------------------------------------------------

# -I and -I --json read the IFOs and the file sizes only, in a few
# milliseconds: a round runs each report_runs times, the two taking turns run
# by run, so that a change of the machine's load falls on both alike.
report_runs=50
report_names=(I_text I_json)
declare -A report_caption=([I_text]="discvault -I, image" [I_json]="discvault -I --json, image")

time_reports() { # round: appends "round name seconds-per-run" to $report_samples
    local i name t0 args
    declare -A total=([I_text]=0 [I_json]=0)
    for ((i = 0; i < 2 * report_runs; i++)); do
        name=${report_names[$(((i + $1) % 2))]}
        args=(-I -i "$disc/disc.iso")
        [ "$name" = I_json ] && args=(-I --json -i "$disc/disc.iso")
        t0=$EPOCHREALTIME
        "$program" "${args[@]}" >/dev/null 2>&1 || { echo "bench: $name failed" >&2; exit 1; }
        total[$name]=$(awk -v t="${total[$name]}" -v a="$t0" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.6f", t + b - a }')
    done
    for name in "${report_names[@]}"; do
        echo "$1 $name $(awk -v t="${total[$name]}" -v n="$report_runs" 'BEGIN { printf "%.6f", t / n }')" >>"$report_samples"
    done
}

check_reports() { # the document parses, and the text report comes out whole
    "$program" -I --json -i "$disc/disc.iso" | jq -e '.titles | length == 1' >/dev/null || {
        echo "bench: -I --json gave no document of the disc's one title" >&2
        exit 1
    }
    "$program" -I -i "$disc/disc.iso" | grep -q "containing the main feature is  1" || {
        echo "bench: -I gave no report of the disc" >&2
        exit 1
    }
}

reports() { # size_mib
    local name wall ratio
    : >"$report_samples"
    for ((r = 1; r <= rounds; r++)); do
        time_reports "$r"
    done
    printf "\n== reports on the disc of %s MiB: %s rounds of %s runs each, medians\n" \
        "$1" "$rounds" "$report_runs"
    printf "%-28s %12s %7s\n" command "ms per run" "x -I"
    for name in "${report_names[@]}"; do
        wall=$(awk -v n="$name" '$2 == n { print $3 }' "$report_samples" | median)
        ratio=$(awk -v n="$name" '$2 == n { a[$1] = $3 } $2 == "I_text" { b[$1] = $3 }
            END { for (r in a) if (r in b && b[r] > 0) print a[r] / b[r] }' "$report_samples" | median)
        printf "%-28s %12.2f %7.2f\n" "${report_caption[$name]}" \
            "$(awk -v s="$wall" 'BEGIN { print s * 1000 }')" "$ratio"
        [ "$name" = I_json ] && echo "$1 $ratio" >>"$report_summary"
    done
}

report_verdict() {
    printf "\n== targets: -I --json within 1.1 x -I\n"
    awk '{ printf "disc of %s MiB: %.2f x -I, %s\n", $1, $2, ($2 <= 1.1 ? "met" : "MISSED") }' \
        "$report_summary"
}

# --- rescue of a damaged disc ---------------------------------------------

# The image served by the test suite's FUSE file system (tests/fuse), with
# one bad area of 4096 blocks 20 MiB into the title VOBs and 20 ms for each
# failed read, as a drive takes far longer; then one with a bad block in
# every 50 of the first 250000 blocks, for a map of some 10000 ranges.
# The disc's navigation walk (-t played, in a dry run, which reads no VOB
# block of its own): the blocks of the title VOBs it reads, by the FUSE
# server's log, and its time.
navigation_walk() {
    local fs mnt log vob_first t0 t1 status
    fs=$(dirname "$program")/tests/discvault_badblock_fs
    printf "\n== the navigation walk on the %s MiB disc\n" "$size"
    if [ ! -x "$fs" ] || [ ! -r /dev/fuse ] || ! command -v fusermount3 >/dev/null; then
        echo "skipped: needs $fs (a build with the tests), /dev/fuse and fusermount3"
        return
    fi
    vob_first=$(isoinfo -i "$disc/disc.iso" -l | awk '/VTS_01_1.VOB/ { gsub(/\[/, ""); print $9 }')
    [[ $vob_first =~ ^[0-9]+$ ]] || { echo "bench: no VTS_01_1.VOB in the image" >&2; exit 1; }
    mnt=$work/mnt
    log=$work/fuse.log
    mkdir -p "$mnt"
    : >"$log"
    "$fs" "$disc/disc.iso" "$mnt" --log "$log" &
    wait_mount "$mnt"
    t0=$EPOCHREALTIME
    status=0
    "$program" -t played --dry-run -i "$mnt/disc.iso" -o "$(out)" -n WALK >"$work/walk" \
        2>"$work/log" || status=$?
    t1=$EPOCHREALTIME
    fusermount3 -u "$mnt"
    wait
    ((status == 0)) || { echo "bench: the walk's run ended with $status:" >&2; cat "$work/log" >&2; exit 1; }
    awk -v vs=$((vob_first * 2048)) -v ve=$((vob_first * 2048 + title_bytes)) \
        -v wall="$(awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }')" \
        -v title="$(awk 'NR == 1 { sub(":", "", $2); print $2 }' "$work/walk")" '
        { all += $2 }
        $1 >= vs && $1 < ve { vob += $2 }
        END {
            printf "feature title %s: %d of %d title VOB blocks read (%.3f %%), %d blocks in all, %.2f s (target: under 1 %% and 2 s)\n",
                title, vob / 2048, (ve - vs) / 2048, 100 * vob / (ve - vs), all / 2048, wall
        }' "$log"
}

rescue_damaged() {
    local fs mnt log o vob_first bad_first t0 t1 status ranges i bad=()
    fs=$(dirname "$program")/tests/discvault_badblock_fs
    printf "\n== rescue of the %s MiB disc with bad blocks\n" "$size"
    if [ ! -x "$fs" ] || [ ! -r /dev/fuse ] || ! command -v fusermount3 >/dev/null; then
        echo "skipped: needs $fs (a build with the tests), /dev/fuse and fusermount3"
        return
    fi
    vob_first=$(isoinfo -i "$disc/disc.iso" -l | awk '/VTS_01_1.VOB/ { gsub(/\[/, ""); print $9 }')
    [[ $vob_first =~ ^[0-9]+$ ]] || { echo "bench: no VTS_01_1.VOB in the image" >&2; exit 1; }
    bad_first=$((vob_first + 10240))
    mnt=$work/mnt
    log=$work/fuse.log
    o=$(out)
    mkdir -p "$mnt"
    : >"$log"
    rm -rf "$o"
    "$fs" "$disc/disc.iso" "$mnt" --bad "$bad_first+4096" --fail-delay-ms 20 --log "$log" &
    wait_mount "$mnt"
    t0=$EPOCHREALTIME
    status=0
    /usr/bin/time -f %M -o "$work/rss" "$program" -M --rescue -i "$mnt/disc.iso" -o "$o" \
        2>"$work/log" || status=$?
    t1=$EPOCHREALTIME
    fusermount3 -u "$mnt"
    wait
    ((status == 3)) || { echo "bench: the rescue ended with $status:" >&2; cat "$work/log" >&2; exit 1; }
    cmp -s <(head -c $((10240 * 2048)) "$disc/tree/VIDEO_TS/VTS_01_1.VOB") \
        <(head -c $((10240 * 2048)) "$o/$label/VIDEO_TS/VTS_01_1.VOB") ||
        { echo "bench: the rescue wrote wrong bytes before the bad area" >&2; exit 1; }
    # Reads of the title VOB, in the order served: the run goes back into the
    # bad area at the first read that starts below the farthest read so far.
    awk -v vs=$((vob_first * 2048)) -v ve=$((vob_first * 2048 + title_bytes)) \
        -v bs=$((bad_first * 2048)) -v be=$(((bad_first + 4096) * 2048)) \
        -v wall="$(awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }')" -v rss="$(tail -n 1 "$work/rss")" \
        -v bytes="$(du -sb "$o/$label/VIDEO_TS" | cut -f1)" '
        $1 < vs || $1 >= ve { next }
        !back && $1 + 0 < far { back = 1; failed_before = failed; reached = far }
        { if ($1 + $2 > far) far = $1 + $2; if ($3 == "eio") failed++ }
        END {
            printf "one bad area of 4096 blocks, 20 ms a failed read: %.1f s, peak RSS %.1f MiB\n", wall, rss / 1024
            printf "  failed reads before going back into the area: %d; all good data behind it written by then: %s\n",
                failed_before, (reached >= ve ? "yes" : "NO")
            printf "  failed reads in all: %d\n", failed
            printf "  modelled on a drive (10 s a failed read, 22 MB/s): %.2f hours\n", (failed * 10 + bytes / 22e6) / 3600
        }' "$log"
    grep "could not be read" "$work/log" | sed 's/^/  /'

    # The same with --quick: every block it can reach, no scraping; its last
    # line says what the rest would take.
    rm -rf "$o"
    : >"$log"
    "$fs" "$disc/disc.iso" "$mnt" --bad "$bad_first+4096" --fail-delay-ms 20 --log "$log" &
    wait_mount "$mnt"
    t0=$EPOCHREALTIME
    status=0
    "$program" -M --rescue --quick -i "$mnt/disc.iso" -o "$o" 2>"$work/log" || status=$?
    t1=$EPOCHREALTIME
    fusermount3 -u "$mnt"
    wait
    ((status == 3)) || { echo "bench: the quick rescue ended with $status:" >&2; cat "$work/log" >&2; exit 1; }
    awk -v vs=$((vob_first * 2048)) -v ve=$((vob_first * 2048 + title_bytes)) -v bytes="$(du -sb "$o/$label/VIDEO_TS" | cut -f1)" \
        -v wall="$(awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }')" '
        $1 >= vs && $1 < ve && $3 == "eio" { failed++ }
        END {
            printf "the same with --quick: %.1f s, %d failed reads\n", wall, failed
            printf "  modelled on a drive (10 s a failed read, 22 MB/s): %.2f hours\n", (failed * 10 + bytes / 22e6) / 3600
        }' "$log"
    { grep "left to try" "$work/log" || true; } | sed 's/^/  /'

    for ((i = 0; i < 5000; i++)); do bad+=(--bad "$((vob_first + 25 + 50 * i))+1"); done
    rm -rf "$o"
    "$fs" "$disc/disc.iso" "$mnt" "${bad[@]}" &
    wait_mount "$mnt"
    status=0
    /usr/bin/time -f %M -o "$work/rss" "$program" -M --rescue -i "$mnt/disc.iso" -o "$o" \
        2>"$work/log" || status=$?
    fusermount3 -u "$mnt"
    wait
    ((status == 3)) || { echo "bench: the rescue ended with $status:" >&2; cat "$work/log" >&2; exit 1; }
    ranges=$(grep -vc '^#' "$o/$label/discvault.map")
    printf "a bad block in every 50: a map of %s ranges, peak RSS %.1f MiB (target: under 16 MiB)\n" \
        "$ranges" "$(awk -v k="$(tail -n 1 "$work/rss")" 'BEGIN { print k / 1024 }')"
    rm -rf "$o"
}

# --- rescue from a drive -----------------------------------------------------

# Through a read-only loop device over the image, the path of a drive (a
# block device): -M --rescue against -M in interleaved rounds (the direct
# reads cost nothing where no read fails); then the image served by the FUSE
# file system with one bad block, through a loop device: the blocks the
# rescue found unreadable, where only the one is bad.
device_rescue() {
    local loop fs mnt o r t0 t1 kind vob_first ratio plain rescue lost status order=() opts=()
    printf "\n== rescue from a loop device over the %s MiB disc\n" "$size"
    if ! loop=$(losetup -r -f --show "$disc/disc.iso" 2>/dev/null); then
        echo "skipped: no loop device (needs root and the loop module)"
        return
    fi
    o=$(out)
    : >"$work/device-samples"
    # Round 0 warms the caches and checks the bytes; the order alternates.
    for ((r = 0; r <= rounds; r++)); do
        order=(plain rescue)
        ((r % 2)) && order=(rescue plain)
        for kind in "${order[@]}"; do
            opts=(-M)
            [ "$kind" = rescue ] && opts+=(--rescue)
            rm -rf "$o"
            sync
            t0=$EPOCHREALTIME
            "$program" "${opts[@]}" -i "$loop" -o "$o" -n "$label" 2>"$work/log" || {
                echo "bench: ${opts[*]} from $loop failed:" >&2
                cat "$work/log" >&2
                losetup -d "$loop"
                exit 1
            }
            t1=$EPOCHREALTIME
            if ((r == 0)); then
                diff -r "$disc/tree/VIDEO_TS" "$o/$label/VIDEO_TS" >/dev/null || {
                    echo "bench: ${opts[*]} from $loop wrote the wrong bytes" >&2
                    losetup -d "$loop"
                    exit 1
                }
            else
                echo "$r $kind $(awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }')" \
                    >>"$work/device-samples"
            fi
        done
    done
    losetup -d "$loop"
    ratio=$(awk '$2 == "plain" { a[$1] = $3 } $2 == "rescue" { b[$1] = $3 }
        END { for (r in a) print b[r] / a[r] }' "$work/device-samples" | median)
    plain=$(awk '$2 == "plain" { print $3 }' "$work/device-samples" | median)
    rescue=$(awk '$2 == "rescue" { print $3 }' "$work/device-samples" | median)
    printf "%-40s %9.3f s\n" "-M, loop device" "$plain"
    printf "%-40s %9.3f s\n" "-M --rescue, loop device" "$rescue"
    printf "%-40s %9.2f (target: within 1.05, medians of %s rounds)\n" \
        "-M --rescue against -M, loop device" "$ratio" "$rounds"

    fs=$(dirname "$program")/tests/discvault_badblock_fs
    if [ ! -x "$fs" ] || [ ! -r /dev/fuse ] || ! command -v fusermount3 >/dev/null; then
        echo "one bad block: skipped, needs $fs (a build with the tests), /dev/fuse and fusermount3"
        return
    fi
    vob_first=$(isoinfo -i "$disc/disc.iso" -l | awk '/VTS_01_1.VOB/ { gsub(/\[/, ""); print $9 }')
    mnt=$work/mnt
    mkdir -p "$mnt"
    rm -rf "$o"
    "$fs" "$disc/disc.iso" "$mnt" --bad "$((vob_first + 10241))+1" &
    wait_mount "$mnt"
    loop=$(losetup -r -f --show "$mnt/disc.iso")
    status=0
    "$program" -M --rescue -i "$loop" -o "$o" -n "$label" 2>"$work/log" || status=$?
    losetup -d "$loop"
    fusermount3 -u "$mnt"
    wait
    ((status == 3)) || { echo "bench: the rescue ended with $status:" >&2; cat "$work/log" >&2; exit 1; }
    lost=$(awk '/could not be read/ { print $1 - 1 }' "$work/log")
    printf "%-40s %9s\n" "one bad block, loop device: good blocks lost" "$lost"
    rm -rf "$o"
}

# --- the whole disc as one image ----------------------------------------------

# --image against dd bs=1M of the same bytes, from the image and through a
# read-only loop device over it; --image --rescue against --image and against
# GNU ddrescue (-b 2048, the sector of a DVD) on the sound image; then the image served by the FUSE file
# system with one bad area of 4096 blocks at 20 ms a failed read, with
# --image --rescue, --image --rescue --quick, ddrescue and ddrescue -n: when
# the last good IFO, BUP and title-VOB block came, the whole run, and the
# time it would take on a drive.
image_rows() {
    local o r i kind t0 t1 loop="" fs mnt log status kinds=() order=() a b
    printf "\n== the whole disc as one image, %s MiB\n" "$size"
    o=$(out)
    : >"$work/image-samples"
    kinds=(dd ddf image rescue sums)
    command -v ddrescue >/dev/null && kinds+=(ddrescue)
    loop=$(losetup -r -f --show "$disc/disc.iso" 2>/dev/null) && kinds+=(dd_loop image_loop)
    # Round 0 warms the caches and checks the bytes; each round starts one further on.
    for ((r = 0; r <= rounds; r++)); do
        order=()
        for ((i = 0; i < ${#kinds[@]}; i++)); do order+=("${kinds[$(((i + r) % ${#kinds[@]}))]}"); done
        for kind in "${order[@]}"; do
            rm -rf "$o"
            mkdir -p "$o/$label"
            sync
            t0=$EPOCHREALTIME
            status=0
            case $kind in
            dd) dd if="$disc/disc.iso" of="$o/$label/$label.iso" bs=1M status=none ;;
            ddf) dd if="$disc/disc.iso" of="$o/$label/$label.iso" bs=1M conv=fdatasync status=none ;;
            sums) "$program" --image --checksums -i "$disc/disc.iso" -o "$o" -n "$label" ;;
            dd_loop) dd if="$loop" of="$o/$label/$label.iso" bs=1M status=none ;;
            image) "$program" --image -i "$disc/disc.iso" -o "$o" -n "$label" ;;
            image_loop) "$program" --image -i "$loop" -o "$o" -n "$label" ;;
            rescue) "$program" --image --rescue -i "$disc/disc.iso" -o "$o" -n "$label" ;;
            ddrescue) ddrescue -q -b 2048 "$disc/disc.iso" "$o/$label/$label.iso" "$o/$label/map" ;;
            esac 2>"$work/log" || status=$?
            t1=$EPOCHREALTIME
            if ((status != 0)) || { ((r == 0)) && ! cmp -s "$disc/disc.iso" "$o/$label/$label.iso"; }; then
                echo "bench: $kind failed or wrote the wrong bytes:" >&2
                cat "$work/log" >&2
                [ -z "$loop" ] || losetup -d "$loop"
                exit 1
            fi
            ((r == 0)) || echo "$r $kind $(awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }')" \
                >>"$work/image-samples"
        done
    done
    [ -z "$loop" ] || losetup -d "$loop"
    for kind in "${kinds[@]}"; do
        printf "%-44s %9.3f s\n" "$kind" "$(awk -v k="$kind" '$2 == k { print $3 }' "$work/image-samples" | median)"
    done
    image_ratio() { # name over under: the median of the per-round ratios
        awk -v a="$2" -v b="$3" '$2 == a { x[$1] = $3 } $2 == b { y[$1] = $3 }
            END { for (r in x) if (r in y) print x[r] / y[r] }' "$work/image-samples" | median
    }
    printf "%-44s %9.2f (target: within 1.0)\n" "--image against dd bs=1M, image" "$(image_ratio x image dd)"
    [ -z "$loop" ] || printf "%-44s %9.2f (target: within 1.0)\n" \
        "--image against dd bs=1M, loop device" "$(image_ratio x image_loop dd_loop)"
    printf "%-44s %9.2f (target: within 1.05)\n" "--image --rescue against --image" "$(image_ratio x rescue image)"
    # Each flushes the image before its record line, map or manifest.
    printf "%-44s %9.2f (target: within 1.05)\n" "--image against dd conv=fdatasync" "$(image_ratio x image ddf)"
    printf "%-44s %9.2f (target: within 1.05)\n" "--image --rescue against dd conv=fdatasync" \
        "$(image_ratio x rescue ddf)"
    printf "%-44s %9.2f (target: within 1.05)\n" "--image --checksums against dd conv=fdatasync" \
        "$(image_ratio x sums ddf)"
    command -v ddrescue >/dev/null && printf "%-44s %9.2f\n" "--image --rescue against ddrescue" \
        "$(image_ratio x rescue ddrescue)"

    fs=$(dirname "$program")/tests/discvault_badblock_fs
    if [ ! -x "$fs" ] || [ ! -r /dev/fuse ] || ! command -v fusermount3 >/dev/null; then
        echo "one bad area: skipped, needs $fs (a build with the tests), /dev/fuse and fusermount3"
        return
    fi
    # Bytes of the IFOs, BUPs and title VOBs: what a backup can't do without.
    isoinfo -i "$disc/disc.iso" -l | awk '{ gsub(/\[/, "") } $11 ~ /(IFO|BUP|_[1-9]\.VOB);1$/ {
        print $9 * 2048, $9 * 2048 + $5 }' >"$work/wanted"
    local vob_first bad_first
    vob_first=$(isoinfo -i "$disc/disc.iso" -l | awk '/VTS_01_1.VOB/ { gsub(/\[/, ""); print $9 }')
    bad_first=$((vob_first + 10240))
    mnt=$work/mnt
    log=$work/fuse.log
    mkdir -p "$mnt"
    local image_bytes
    image_bytes=$(stat -c %s "$disc/disc.iso")
    for kind in rescue quick ddrescue ddrescue_n; do
        [ "${kind#ddrescue}" != "$kind" ] && ! command -v ddrescue >/dev/null && continue
        rm -rf "$o"
        mkdir -p "$o/$label"
        : >"$log"
        "$fs" "$disc/disc.iso" "$mnt" --bad "$bad_first+4096" --fail-delay-ms 20 --log "$log" --log-times &
        wait_mount "$mnt"
        t0=$EPOCHREALTIME
        status=0
        case $kind in
        rescue) "$program" --image --rescue -i "$mnt/disc.iso" -o "$o" -n "$label" 2>"$work/log" || status=$? ;;
        quick) "$program" --image --rescue --quick -i "$mnt/disc.iso" -o "$o" -n "$label" 2>"$work/log" || status=$? ;;
        ddrescue) ddrescue -q -b 2048 "$mnt/disc.iso" "$o/$label/$label.iso" "$o/$label/map" 2>"$work/log" || status=$? ;;
        ddrescue_n) ddrescue -q -n -b 2048 "$mnt/disc.iso" "$o/$label/$label.iso" "$o/$label/map" 2>"$work/log" || status=$? ;;
        esac
        t1=$EPOCHREALTIME
        fusermount3 -u "$mnt"
        wait
        ( [ "${kind#ddrescue}" = "$kind" ] && ((status == 3)) ) || ( [ "${kind#ddrescue}" != "$kind" ] && ((status == 0)) ) ||
            { echo "bench: $kind on the damaged image ended with $status:" >&2; cat "$work/log" >&2; exit 1; }
        # The modelled time on a drive: 10 s a failed read, 22 MB/s for the bytes.
        awk -v kind="$kind" -v bytes="$image_bytes" -v wall="$(awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }')" '
            NR == FNR { from[NR] = $1; to[NR] = $2; n = NR; next }
            FNR == 1 { start = $4 }
            $3 == "eio" { failed++ }
            $3 == "ok" { for (i = 1; i <= n; i++) if ($1 < to[i] && $1 + $2 > from[i]) { last = $4; before = failed } }
            END { printf "%-10s one bad area of 4096 blocks, 20 ms a failed read: %7.1f s in all, %d failed reads;\n", kind, wall, failed
                  printf "%-10s modelled on a drive (10 s a failed read, 22 MB/s): %.2f hours\n", "", (failed * 10 + bytes / 22e6) / 3600
                  printf "%-10s every good IFO, BUP and title-VOB block in after %7.1f s, %d failed reads\n", "", (last - start) / 1e6, before }' \
            "$work/wanted" "$log"
        # A quick run's last line: what the blocks it left would take.
        [ "$kind" != quick ] || { grep "left to try" "$work/log" || true; } | sed 's/^/           /'
    done
    rm -rf "$o"
}

# --- where the damage lies ------------------------------------------------------

# The sized disc with 8192 more blocks at the end of its last title VOB, after
# its last cell (what no program chain plays, where a trap lies), and 8192
# more after the image's file system (outside every file); then one bad area
# of 4096 blocks at a time, 20 ms a failed read, served by the FUSE file
# system: in a played cell (20 MiB into the title VOB), in what no chain
# plays and outside every file, each 2048 blocks into its stretch. For each:
# -M --rescue, -M --rescue --quick, --image --rescue, --image --rescue
# --quick, ddrescue -b 2048 and ddrescue -b 2048 -n, their failed reads by the
# server's log, the whole run's time, and that time on a drive (10 s a failed
# read, and the bytes the run reads at 22 MB/s: the VIDEO_TS files for -M, the
# image for the others). Every block outside the bad area must come out as
# the disc's, or the bench fails.
damage_rows() {
    local fs mnt log o d tree last vob_first last_first last_blocks image_blocks where first
    local kind status t0 t1 bytes files_bytes expect label_of
    local -A commands=([M_rescue]="-M --rescue" [M_quick]="-M --rescue --quick"
        [image_rescue]="--image --rescue" [image_quick]="--image --rescue --quick"
        [ddrescue]="ddrescue -b 2048" [ddrescue_n]="ddrescue -b 2048 -n")
    fs=$(dirname "$program")/tests/discvault_badblock_fs
    printf "\n== one bad area of 4096 blocks, 20 ms a failed read, by where it lies (%s MiB disc)\n" "$size"
    if [ ! -x "$fs" ] || [ ! -r /dev/fuse ] || ! command -v fusermount3 >/dev/null; then
        echo "skipped: needs $fs (a build with the tests), /dev/fuse and fusermount3"
        return
    fi
    d=$work/damaged
    rm -rf "$d"
    mkdir -p "$d"
    tree=$d/tree
    cp -r "$disc/tree" "$tree"
    last=$(ls "$tree"/VIDEO_TS/VTS_01_[1-9].VOB | tail -n 1)
    more_blocks "$last" 8192
    "$author" image -udf "$tree" "$label" "$d/disc.iso" 2>/dev/null
    image_blocks=$(($(stat -c %s "$d/disc.iso") / 2048))
    more_blocks "$d/disc.iso" 8192
    vob_first=$(isoinfo -i "$d/disc.iso" -l | awk '/VTS_01_1.VOB/ { gsub(/\[/, ""); print $9 }')
    last_first=$(isoinfo -i "$d/disc.iso" -l | awk -v n="${last##*/}" '$0 ~ n { gsub(/\[/, ""); print $9 }')
    [[ $vob_first =~ ^[0-9]+$ && $last_first =~ ^[0-9]+$ ]] ||
        { echo "bench: no title VOBs in the damaged image" >&2; exit 1; }
    last_blocks=$(($(stat -c %s "$last") / 2048))
    files_bytes=$(du -sb "$tree/VIDEO_TS" | cut -f1)
    rm -rf "$tree"
    mnt=$work/mnt
    log=$work/fuse.log
    o=$(out)
    expect=$d/expect.iso
    mkdir -p "$mnt"
    printf "%-28s %-26s %13s %9s %16s\n" "the bad area" command "failed reads" "wall s" "drive hours"
    for where in played unplayed outside; do
        case $where in
        played) first=$((vob_first + 10240)) label_of="in a played cell" ;;
        unplayed) first=$((last_first + last_blocks - 8192 + 2048)) label_of="where no chain plays" ;;
        outside) first=$((image_blocks + 2048)) label_of="outside every file" ;;
        esac
        cp "$d/disc.iso" "$expect"
        dd if=/dev/zero of="$expect" bs=2048 seek="$first" count=4096 conv=notrunc status=none
        for kind in M_rescue M_quick image_rescue image_quick ddrescue ddrescue_n; do
            [ "${kind#ddrescue}" != "$kind" ] && ! command -v ddrescue >/dev/null && continue
            rm -rf "$o"
            mkdir -p "$o/$label"
            : >"$log"
            "$fs" "$d/disc.iso" "$mnt" --bad "$first+4096" --fail-delay-ms 20 --log "$log" &
            wait_mount "$mnt"
            t0=$EPOCHREALTIME
            status=0
            case $kind in
            M_rescue) "$program" -M --rescue -i "$mnt/disc.iso" -o "$o" -n "$label" ;;
            M_quick) "$program" -M --rescue --quick -i "$mnt/disc.iso" -o "$o" -n "$label" ;;
            image_rescue) "$program" --image --rescue -i "$mnt/disc.iso" -o "$o" -n "$label" ;;
            image_quick) "$program" --image --rescue --quick -i "$mnt/disc.iso" -o "$o" -n "$label" ;;
            ddrescue) ddrescue -q -b 2048 "$mnt/disc.iso" "$o/$label/$label.iso" "$o/$label/map" ;;
            ddrescue_n) ddrescue -q -n -b 2048 "$mnt/disc.iso" "$o/$label/$label.iso" "$o/$label/map" ;;
            esac 2>"$work/log" || status=$?
            t1=$EPOCHREALTIME
            fusermount3 -u "$mnt"
            wait
            # discvault ends 3 where it met the bad area (-M never reads outside every file).
            if [ "${kind#ddrescue}" != "$kind" ] || { [ "$where" = outside ] && [ "${kind#M_}" != "$kind" ]; }; then
                ((status == 0)) || { echo "bench: $kind, $where, ended with $status:" >&2; cat "$work/log" >&2; exit 1; }
            else
                ((status == 3)) || { echo "bench: $kind, $where, ended with $status:" >&2; cat "$work/log" >&2; exit 1; }
            fi
            if [ "${kind#M_}" != "$kind" ]; then
                bytes=$files_bytes
                cmp -s <(dd if="$expect" bs=2048 skip="$vob_first" count=$(($(stat -c %s "$o/$label/VIDEO_TS/VTS_01_1.VOB") / 2048)) status=none) \
                    "$o/$label/VIDEO_TS/VTS_01_1.VOB" ||
                    { echo "bench: $kind, $where: VTS_01_1.VOB is not the disc's" >&2; exit 1; }
            else
                bytes=$(stat -c %s "$d/disc.iso")
                cmp -s "$expect" "$o/$label/$label.iso" ||
                    { echo "bench: $kind, $where: the image is not the disc's" >&2; exit 1; }
            fi
            awk -v where="$label_of" -v kind="${commands[$kind]}" -v bytes="$bytes" \
                -v wall="$(awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }')" '
                $3 == "eio" { failed++ }
                END { printf "%-28s %-26s %13d %9.1f %16.2f\n", where, kind, failed, wall,
                      (failed * 10 + bytes / 22e6) / 3600 }' "$log"
        done
    done
    rm -rf "$o" "$d"
}

# Appends blocks random blocks to file, each with byte 0x14's bits 0x30
# cleared (no pack counts as scrambled).
more_blocks() { # file blocks
    head -c $(($2 * 2048)) /dev/urandom |
        perl -e 'binmode STDIN; binmode STDOUT; while (read(STDIN, my $b, 2048) == 2048) {
            substr($b, 0x14, 1) = chr(ord(substr($b, 0x14, 1)) & ~0x30); print $b }' >>"$1"
}

wait_mount() { # mountpoint: until the served image shows
    local i
    for ((i = 0; i < 500; i++)); do
        [ -f "$1/disc.iso" ] && return
        sleep 0.02
    done
    echo "bench: the FUSE file system didn't mount on $1" >&2
    exit 1
}

# --- the run -------------------------------------------------------------

samples=$work/samples
summary=$work/summary
own_summary=$work/own-summary
flush_summary=$work/flush-summary
report_samples=$work/report-samples
report_summary=$work/report-summary
: >"$summary"
: >"$own_summary"
: >"$flush_summary"
: >"$report_summary"
summary_base=$work/summary-baseline
: >"$summary_base"
disc=$work/disc
avail_mib() { df -Pk "$work" | awk 'NR == 2 { print int($4 / 1024) }'; }
mem_mib=$(awk '/^MemTotal:/ { print int($2 / 1024) }' /proc/meminfo)

IFS=, read -r -a size_list <<<"$sizes"
for size in "${size_list[@]}"; do
    rm -rf "$disc" "$(out)"
    # The tree, the image and one backup must fit on the disk, and the tree
    # and the image in the page cache beside the backup being written.
    if (($(avail_mib) < 3 * size + 1024)) || ((mem_mib < 4 * size)); then
        printf "\n== disc of %s MiB: skipped, %s MiB free on the disk and %s MiB of memory\n" \
            "$size" "$(avail_mib)" "$mem_mib"
        continue
    fi
    echo "== authoring a disc of $size MiB in $disc" >&2
    t0=$EPOCHREALTIME
    make_disc "$size"
    title_files=("$disc"/tree/VIDEO_TS/VTS_01_[1-9].VOB)
    echo "   done in $(awk -v a="$t0" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.1f", b - a }') s" >&2
    if ((only_image)); then
        cat "$disc/disc.iso" >/dev/null
        image_rows
        continue
    fi
    if ((only_damage)); then
        damage_rows
        continue
    fi
    rm -rf "$work/verify"
    "$program" -M -i "$disc/disc.iso" -o "$work/verify" 2>/dev/null
    cat "$disc/disc.iso" "$disc"/tree/VIDEO_TS/* "$work/verify/$label"/VIDEO_TS/* >/dev/null
    : >"$samples"
    echo "   warm-up round, output checked" >&2
    for name in "${names[@]}"; do
        timed 0 "$name"
        check_output "$name"
    done
    : >"$samples"
    for ((r = 1; r <= rounds; r++)); do
        echo "   round $r of $rounds" >&2
        # Each round starts one command further on, so that no command always
        # follows the same one.
        order=()
        for ((i = 0; i < ${#names[@]}; i++)); do
            name=${names[$(((i + r) % ${#names[@]}))]}
            if [ -z "$baseline" ]; then
                order+=("$name")
            elif [[ $name == *_base ]]; then
                continue
            elif [[ " ${backups[*]} " == *" $name "* ]]; then
                ((r % 2)) && order+=("$name" "${name}_base") || order+=("${name}_base" "$name")
            else
                order+=("$name")
            fi
        done
        for name in "${order[@]}"; do
            timed "$r" "$name"
        done
    done
    report "$size"
    report_flushed "$size"
    scramble_cost "$size"
    [ -z "$baseline" ] || report_baseline "$size"
    cp "$samples" "$work/samples-$size"
    check_reports
    reports "$size"
    navigation_walk
    ((size == 1024)) && rescue_damaged
    ((size == 1024)) && device_rescue
    ((size == 1024)) && image_rows
    ((size == size_list[0])) && damage_rows
done
rm -rf "$(out)" "$work/verify"
((keep)) || rm -rf "$disc"

# --- the IFO guard -----------------------------------------------------------

# Its cost per IFO of the authored disc, image and tree: a guarded parse (the
# child's, then the program's own) against a plain ifoOpen and ifoClose.
guard_bench=$(dirname "$program")/discvault_ifo_guard_bench
if ((only_image || only_damage)); then
    :
elif [ -x "$guard_bench" ]; then
    [ -f "$work/authored/disc.iso" ] || "$author" author "$here/disc.plan" "$work/authored"
    printf "\n== the IFO guard: a guarded parse of each IFO against a plain one, medians of 201\n"
    printf "%-8s %-14s %10s %12s %14s %14s\n" disc IFO "plain ms" "guarded ms" "guard's ms" \
        "guard's cpu ms"
    "$guard_bench" "$work/authored/disc.iso" image 201
    "$guard_bench" "$work/authored/root" tree 201
else
    printf "\n== the IFO guard: skipped, no %s\n" "$guard_bench"
fi
# --- very large maps and manifests ------------------------------------------

# A resumed map of 10^6 ranges, a map of 10^5 file names, a manifest of 10^6
# lines in reverse order: each read, worked on as a run does, written back.
records_bench=$(dirname "$program")/discvault_big_records_bench
if [ -x "$records_bench" ]; then
    printf "\n== very large records: read, worked on as a run does, written (flushed)\n"
    printf "%-9s %9s %9s %10s\n" record count seconds "peak KiB"
    mkdir -p "$work/records"
    for row in "ranges 1000000" "names 100000" "manifest 1000000"; do
        # shellcheck disable=SC2086 # the row is the record and its count
        "$records_bench" $row "$work/records"
    done
    rm -rf "$work/records"
else
    printf "\n== very large records: skipped, no %s\n" "$records_bench"
fi
[ -s "$summary" ] && verdict
if [ -s "$flush_summary" ]; then
    printf "\n== targets: every backup within %s x the floor that flushes the same bytes\n" "$flush_target"
    awk -v t="$flush_target" '{ printf "%-8s MiB %-12s against %-10s %7.2f %s\n", $1, $2, $3, $4,
        ($4 <= t ? "met" : "MISSED") }' "$flush_summary"
fi
if [ -s "$report_summary" ]; then report_verdict; fi
[ ! -s "$summary_base" ] || verdict_baseline
