#!/bin/bash
# Runs two builds of discvault side by side on the same inputs and compares
# everything a run shows: exit status, standard output, standard error and
# every file it leaves in the target (type, mode, size and bytes).
#
#   tests/compare_builds.sh [-d DISCS] [-I] [-k] [-l] [-x] OLD_BINARY NEW_BINARY
#
# DISCS is a directory of authored discs, one subdirectory each holding
# disc.iso and root/VIDEO_TS (the cache a test run fills, build/ci/discs by
# default). Every mode runs on every disc, as image and as tree (with -l also
# through a read-only loop device over the image, the path of a drive), at
# -v 0, 1 and 2, and on altered copies of one disc: damaged sizes and tables, a
# missing file, junk, the IFOs that crash libdvdread, targets in the way,
# earlier backups, long paths, a full file system, a file size limit and,
# with OLD_FAULT and NEW_FAULT set to the two builds' discvault_fault, read
# failures. Runs that need root (chattr, a tmpfs mount) are left out without
# it, saying so.
#
# The whole-disc image (--image, with --checksums, --verify, --dry-run and
# --rescue) runs on every disc from the image file (with -l also from the loop
# device), over targets in the way and earlier images, and as rescues of the
# sample disc served with bad blocks by the tests' FUSE rig (FUSE_FS, the
# build's discvault_badblock_fs by default; root and fusermount3 needed):
# first runs, resumed runs, --quick, --retries, --scrape-unplayed, over an
# earlier whole image. -I runs only these rows.
#
# Prints one line per difference and the totals; exits 0 when the only
# differences are the runs listed as expected (EXPECTED_DIFFERENT below), 1
# otherwise. -k keeps the work directory and says where.
#
# What the current issues add on purpose, without any new option, is left out
# of both sides before they are compared (-x compares everything as it is):
# - on standard error: a refusal's reason line `discvault: <reason>` just
#   before the usage text; after a failed read or write the line
#   `<file>: <read|write|flush> error at byte <offset>: <system text>` and the
#   hint `run again with --rescue to read past unreadable blocks`; the summary
#   line `<files> files, <MiB> MiB in <seconds> s into <dir>` (`1 file, ...`;
#   from -v 1); after a `Faild creating ... directory` line and the system's
#   text, `<path>: can't be created: <system text>`; after a directory tree's
#   `You must provide a title name ...`, the line `give a title name with -n
#   NAME; the backup then goes into <directory>/NAME/VIDEO_TS`;
#   the line `The disc's navigation reaches no title: <reason>` (from -v 1,
#   of the walk a backup's record makes);
#   with -s/-e and no -t, the title number of the line `Mirror of chapters ...
#   in title N faild` (the main feature's title, where the old build said 0);
# - in the target: the record file discvault.log in the title directory, and
#   an IFO or BUP the old build left from a failed copy where the new leaves
#   none.
# Runs that differ only in these count as expected differences, and the
# totals say how many.
set -u

usage() {
    echo "usage: $0 [-d DISCS] [-I] [-k] [-l] [-x] OLD_BINARY NEW_BINARY" >&2
    exit 2
}

here=$(cd "$(dirname "$0")/.." && pwd)
discs=$here/build/ci/discs
keep=0
loop=0
exact=0
image_only=0
while getopts "d:Iklx" option; do
    case $option in
    d) discs=$OPTARG ;;
    I) image_only=1 ;;
    k) keep=1 ;;
    l) loop=1 ;;
    x) exact=1 ;;
    *) usage ;;
    esac
done
shift $((OPTIND - 1))
[ $# -eq 2 ] || usage
old_bin=$(realpath "$1")
new_bin=$(realpath "$2")
old_fault=${OLD_FAULT:+$(realpath "$OLD_FAULT")}
new_fault=${NEW_FAULT:+$(realpath "$NEW_FAULT")}
[ -x "$old_bin" ] && [ -x "$new_bin" ] || { echo "$0: both binaries must be executable" >&2; exit 2; }
ls "$discs"/*/disc.iso >/dev/null 2>&1 || { echo "$0: no authored discs in $discs" >&2; exit 2; }

# Runs whose difference is a mended fault or an asked-for change:
# - a title backup over an old VOB that can't be removed (append-only: -t
#   used to append to it and succeed; immutable: the open used to report it)
#   now fails at the removal, with the system's text;
# - a tree whose only title VOB is missing: the title set's IFO says it has
#   title-VOB blocks, so -M, -T and -F fail as for a gap (they ended with 0);
# - a video manager declaring more than 99 title sets is refused by the file
#   inventory before it lists any title set (at -v 1 and 2 it listed them).
EXPECTED_DIFFERENT=" append_only_old_vob immutable_vob title_sets_100 no_title_vob "

work=$(mktemp -d "${TMPDIR:-/tmp}/compare_builds.XXXXXX")
loop_device=""
fuse_mount=""
cleanup() {
    [ -z "$loop_device" ] || losetup -d "$loop_device"
    [ -z "$fuse_mount" ] || fusermount3 -u "$fuse_mount" 2>/dev/null
    while mountpoint -q "$work/run/t/out"; do umount "$work/run/t/out"; done
    chattr -R -a -i "$work" 2>/dev/null
    if [ "$keep" = 1 ]; then
        echo "work directory kept: $work"
    else
        rm -rf "$work"
    fi
}
trap cleanup EXIT

runs=0
differences=0
expected=0
raw_differences=0
expected_lines=0
skipped=()

# What a target holds: one line per entry, and the bytes of each file.
describe_tree() {
    (cd "$1" && find . -printf '%y %m %s %P\n' | LC_ALL=C sort &&
        find . -type f -print0 | LC_ALL=C sort -z | xargs -0 -r sha256sum)
}

# The lines of standard error the current issues add (see the top), left out.
# CHAPTERS_ONLY is 1 for a -s/-e run without -t.
expected_stderr() {
    awk -v chapters_only="$2" '
        held != "" {
            if (state == 1 && $0 == "") { state = 2; blank = $0; next }
            if (state == 2 && $0 ~ /^Usage: discvault /) { held = ""; print blank; print; state = 0; next }
            print held; if (state == 2) print blank
            held = ""; state = 0
        }
        /^discvault: ./ { held = $0; state = 1; next }
        / (read|write|flush) error at byte [0-9]+: / { next }
        $0 == "run again with --rescue to read past unreadable blocks" { next }
        /^[0-9]+ files?, [0-9]+\.[0-9] MiB in [0-9]+(\.[0-9]+)? s into / { next }
        /: can.t be created: / { next }
        /^give a title name with -n NAME; the backup then goes into / { next }
        /^The disc.s navigation reaches no title: / { next }
        chapters_only && /^Mirror of chapters [0-9]+ to [0-9]+ in title [0-9]+ faild$/ {
            sub(/in title [0-9]+ faild$/, "in title N faild")
        }
        { print }
        END { if (held != "") { print held; if (state == 2) print blank } }
    ' "$1"
}

# The target without the record file, and (old side) without an IFO or BUP
# that the new side doesn't have: describe_tree's lines of both.
expected_tree() {
    grep -v -E '(^[a-z] [0-7]+ [0-9]+ |  \./)(.*/)?discvault\.log$' "$1" |
        if [ -n "${2:-}" ]; then
            awk 'NR == FNR { if ($1 == "f") have[$4] = 1; next }
                 { name = ($1 == "f") ? $4 : substr($2, 3) }
                 !(name ~ /\.(IFO|BUP)$/ && !(name in have)) { print }' "$2" -
        else
            cat
        fi
}

# compare NAME SETUP ENV BINARY_KIND ARGS...: runs both builds in the same
# directory ($work/run, so that the paths in their messages agree), after
# SETUP (a function run there first, or "-") and with ENV (space-separated
# NAME=VALUE words, or "-"). BINARY_KIND is main or fault.
compare() {
    local name=$1 setup=$2 env=$3 kind=$4
    shift 4
    local side bin
    for side in old new; do
        if [ "$kind" = fault ]; then
            [ "$side" = old ] && bin=$old_fault || bin=$new_fault
        else
            [ "$side" = old ] && bin=$old_bin || bin=$new_bin
        fi
        chattr -R -a -i "$work/run" 2>/dev/null
        rm -rf "$work/run" "$work/$side"
        mkdir -p "$work/run/t" "$work/$side"
        (
            cd "$work/run" || exit 2
            [ "$setup" = - ] || "$setup"
            # shellcheck disable=SC2086
            [ "$env" = - ] && env_words=() || env_words=($env)
            env "${env_words[@]}" "$bin" "$@" >"$work/$side/stdout" 2>"$work/$side/stderr"
            echo $? >"$work/$side/status"
        ) 2>/dev/null
        while mountpoint -q "$work/run/t/out"; do umount "$work/run/t/out"; done
        chattr -R -a -i "$work/run" 2>/dev/null
        describe_tree "$work/run/t" >"$work/$side/tree"
    done
    runs=$((runs + 1))
    local what="" part chapters_only=0
    for part in status stdout stderr tree; do
        cmp -s "$work/old/$part" "$work/new/$part" || what="$what $part"
    done
    [ -z "$what" ] && return
    raw_differences=$((raw_differences + 1))
    [[ " $* " == *" -s "* || " $* " == *" -e "* ]] && [[ " $* " != *" -t "* ]] && chapters_only=1
    if [ "$exact" = 0 ]; then
        what=""
        cmp -s "$work/old/status" "$work/new/status" || what="$what status"
        cmp -s "$work/old/stdout" "$work/new/stdout" || what="$what stdout"
        cmp -s <(expected_stderr "$work/old/stderr" $chapters_only) \
            <(expected_stderr "$work/new/stderr" $chapters_only) || what="$what stderr"
        cmp -s <(expected_tree "$work/old/tree" "$work/new/tree") \
            <(expected_tree "$work/new/tree") || what="$what tree"
        if [ -z "$what" ]; then
            expected_lines=$((expected_lines + 1))
            return
        fi
    fi
    if [[ $EXPECTED_DIFFERENT == *" $name "* ]]; then
        expected=$((expected + 1))
        echo "expected difference ($what ) in $name: $*"
    else
        differences=$((differences + 1))
        echo "DIFFERENT ($what ) in $name: $*"
        if [ "$keep" = 1 ]; then
            mkdir -p "$work/differences/$runs"
            cp -r "$work/old" "$work/new" "$work/differences/$runs/"
        fi
    fi
}

# Every mode, checked or refused, as the command line gives it.
MODES=(
    "-I" "-M" "-F" "-F -a 0" "-T 0" "-T 1" "-T 2" "-T 3" "-T 99" "-T 100"
    "-t 1" "-t 2" "-t 3" "-t 4" "-t 99" "-t 0"
    "-s 1 -e 1" "-s 2" "-e 2" "-s 1 -e 99" "-t 1 -s 2 -e 3" "-t 2 -s 1 -e 99" "-t 3 -s 2"
    "-s 3 -e 2" "-M -F" ""
)

if [ "$image_only" = 0 ]; then
for disc in "$discs"/*/; do
    disc=${disc%/}
    [ -f "$disc/disc.iso" ] || continue
    forms=(image tree)
    if [ "$loop" = 1 ]; then
        loop_device=$(losetup -r -f --show "$disc/disc.iso") ||
            { echo "$0: no loop device over $disc/disc.iso" >&2; exit 2; }
        forms+=(loop)
    fi
    for form in "${forms[@]}"; do
        case $form in
        image) input=$disc/disc.iso ;;
        tree) input=$disc/root ;;
        loop) input=$loop_device ;;
        esac
        for verbosity in 0 1 2; do
            for mode in "${MODES[@]}"; do
                # shellcheck disable=SC2086
                compare "$(basename "$disc")_$form" - - main $mode -v $verbosity -i "$input" \
                    -n NAME -o t/out
            done
            # The title name from the disc's label (a tree has none).
            compare "$(basename "$disc")_${form}_label" - - main -M -v $verbosity -i "$input" \
                -o t/out
        done
    done
    if [ -n "$loop_device" ]; then
        losetup -d "$loop_device"
        loop_device=""
    fi
done

fi

# Altered copies of one disc, made once.
sample=$discs/sample
[ -d "$sample" ] || sample=$(ls -d "$discs"/*/ | head -1)
sample=${sample%/}
altered=$work/altered
mkdir -p "$altered"

# alter NAME COMMANDS: a copy of the sample tree, changed by COMMANDS run in
# its VIDEO_TS.
alter() {
    local name=$1
    shift
    cp -r "$sample/root" "$altered/$name"
    chmod -R u+w "$altered/$name"
    (cd "$altered/$name/VIDEO_TS" && eval "$*")
}
be16() { printf "$(printf '\\x%02x\\x%02x' $(($2 >> 8)) $(($2 & 255)))" |
    dd of="$1" bs=1 seek=$(($3)) conv=notrunc status=none; }

alter vob_not_whole_blocks 'truncate -s -1 VTS_01_1.VOB'
alter vob_cut_short 'truncate -s $(( $(stat -c %s VTS_01_1.VOB) / 2 / 2048 * 2048 )) VTS_01_1.VOB'
alter menu_not_whole_blocks '[ -f VTS_01_0.VOB ] && truncate -s +1 VTS_01_0.VOB; truncate -s +1 VIDEO_TS.VOB 2>/dev/null; true'
alter no_bup 'rm VTS_01_0.BUP'
alter no_vmg_bup 'rm VIDEO_TS.BUP'
alter no_title_vob 'rm VTS_01_1.VOB'
alter bup_longer 'truncate -s +2048 VTS_01_0.BUP'
alter ifo_not_whole_blocks 'truncate -s +1 VTS_01_0.IFO'
alter junk_vmg_ifo 'head -c $(stat -c %s VIDEO_TS.IFO) /dev/zero > VIDEO_TS.IFO'
alter junk_vmg_both 'head -c 4096 /dev/zero > VIDEO_TS.IFO; cp VIDEO_TS.IFO VIDEO_TS.BUP'
alter junk_vts_ifo 'head -c $(stat -c %s VTS_01_0.IFO) /dev/zero > VTS_01_0.IFO'
alter junk_vts_both 'head -c 4096 /dev/zero > VTS_01_0.IFO; cp VTS_01_0.IFO VTS_01_0.BUP'
alter title_sets_100 'be16 VIDEO_TS.IFO 100 0x3e; cp VIDEO_TS.IFO VIDEO_TS.BUP'
alter title_sets_0 'be16 VIDEO_TS.IFO 0 0x3e; cp VIDEO_TS.IFO VIDEO_TS.BUP'
alter title_sets_3 'be16 VIDEO_TS.IFO 3 0x3e; cp VIDEO_TS.IFO VIDEO_TS.BUP'
alter split_vob 'blocks=$(( $(stat -c %s VTS_01_1.VOB) / 2048 )); dd if=VTS_01_1.VOB of=VTS_01_2.VOB bs=2048 skip=$((blocks / 2)) status=none; truncate -s $((blocks / 2 * 2048)) VTS_01_1.VOB'
alter gap_in_vobs 'cp VTS_01_1.VOB VTS_01_3.VOB'
mkdir -p "$altered/empty_dir"
head -c 100000 /dev/urandom >"$altered/junk_file"
: >"$altered/empty_file"
crashes=0
for ifo in "$here"/fuzz/libdvdread_crashes/vmg_ifo/* "$here"/fuzz/libdvdread_crashes/vts_ifo/*; do
    [ -f "$ifo" ] || continue
    crashes=$((crashes + 1))
    case $ifo in
    */vmg_ifo/*) alter "crash_$crashes" "cp '$ifo' VIDEO_TS.IFO; cp '$ifo' VIDEO_TS.BUP" ;;
    *) alter "crash_$crashes" "cp '$ifo' VTS_01_0.IFO; cp '$ifo' VTS_01_0.BUP" ;;
    esac
done

# Targets in the way and earlier backups, on the sample image.
image=$sample/disc.iso
video_ts=t/out/NAME/VIDEO_TS
earlier_mirror() { "$old_bin" -M -i "$image" -n NAME -o t/out >/dev/null 2>&1; }
earlier_title() { "$old_bin" -t 1 -i "$image" -n NAME -o t/out >/dev/null 2>&1; }
earlier_two_titles() { earlier_mirror; cp $video_ts/VTS_01_1.VOB $video_ts/VTS_01_5.VOB; cp $video_ts/VTS_01_1.VOB $video_ts/VTS_01_10.VOB; }
target_is_file() { : >t/out; }
title_dir_is_file() { mkdir -p t/out && : >t/out/NAME; }
video_ts_is_file() { mkdir -p t/out/NAME && : >t/out/NAME/VIDEO_TS; }
ifo_is_dir() { mkdir -p $video_ts/VIDEO_TS.IFO; }
menu_is_dir() { mkdir -p $video_ts/VTS_01_0.VOB; }
vob_is_dir() { mkdir -p $video_ts/VTS_01_1.VOB; }
unreadable_vob() { earlier_mirror; chmod 000 $video_ts/VTS_01_1.VOB; }
immutable_vob() { earlier_mirror && chattr +i $video_ts/VTS_01_1.VOB; }
immutable_video_ts() { mkdir -p $video_ts && chattr +i $video_ts; }
append_only_old_vob() { earlier_title && chattr +a $video_ts/VTS_01_1.VOB; }
append_only_old_ifo() { earlier_mirror && chattr +a $video_ts/VTS_01_0.IFO; }
full_disk() { mkdir -p t/out && mount -t tmpfs -o size=1200k tmpfs t/out; }

if [ "$image_only" = 0 ]; then
for input in "$altered"/* "$altered/does_not_exist"; do
    for verbosity in 0 1 2; do
        for mode in "-I" "-M" "-F" "-T 1" "-t 1" "-t 2" "-s 1 -e 2"; do
            # shellcheck disable=SC2086
            compare "$(basename "$input")" - - main $mode -v $verbosity -i "$input" -n NAME -o t/out
        done
    done
done

obstacles=(earlier_mirror earlier_title earlier_two_titles target_is_file title_dir_is_file
    video_ts_is_file ifo_is_dir menu_is_dir vob_is_dir unreadable_vob)
if [ "$(id -u)" = 0 ]; then
    obstacles+=(immutable_vob immutable_video_ts append_only_old_vob append_only_old_ifo)
else
    skipped+=("chattr obstacles (not root)")
fi
for obstacle in "${obstacles[@]}"; do
    for mode in "-M" "-T 1" "-F" "-t 1" "-t 2" "-s 1 -e 1"; do
        # shellcheck disable=SC2086
        compare "$obstacle" "$obstacle" - main $mode -i "$image" -n NAME -o t/out
    done
done
if [ "$(id -u)" = 0 ]; then
    for mode in "-M" "-T 1" "-t 1"; do
        # shellcheck disable=SC2086
        compare full_disk full_disk - main $mode -i "$image" -n NAME -o t/out
    done
else
    skipped+=("full tmpfs (not root)")
fi

# A file size limit (SIGXFSZ ignored, so writes fail with EFBIG), in KiB.
for limit in 4 17 600 1024; do
    for mode in "-M" "-T 1" "-t 1"; do
        limited() { ulimit -f "$limit"; trap '' XFSZ; }
        # shellcheck disable=SC2086
        compare "file_limit_${limit}k" limited - main $mode -i "$image" -n NAME -o t/out
    done
done

# Paths at and past the limit of 259 characters.
for chars in 250 255 259 260 270; do
    dir=t/$(printf 'd%.0s' $(seq 1 $((chars - 2 - 5 - 9 - 13))))
    for mode in "-M" "-T 1" "-t 1"; do
        # shellcheck disable=SC2086
        compare "path_of_${chars}_characters" - - main $mode -i "$image" -n NAME -o "$dir"
    done
done

# Read failures through the fault build.
if [ -n "$old_fault" ] && [ -n "$new_fault" ]; then
    for block in 0 1 100 511 512 513 700 1024 1500 3000 100000; do
        for mode in "-M" "-T 1" "-F" "-t 1" "-s 1 -e 1"; do
            # shellcheck disable=SC2086
            compare "fail_block_$block" - "DISCVAULT_FAIL_BLOCK=$block" fault $mode -i "$image" \
                -n NAME -o t/out
        done
    done
    for call in 1 2 3 4 5 6; do
        for mode in "-M" "-T 0" "-T 1"; do
            # shellcheck disable=SC2086
            compare "fail_bytes_$call" - "DISCVAULT_FAIL_BYTES=$call" fault $mode -i "$image" \
                -n NAME -o t/out
        done
    done
else
    skipped+=("read failures (set OLD_FAULT and NEW_FAULT)")
fi

fi

# The whole-disc image.
IMAGE_MODES=("--image" "--image --checksums" "--image --dry-run" "--image --rescue"
    "--image --rescue --checksums" "--image --rescue --dry-run" "--image -M" "--image -t 1")
earlier_image() { "$old_bin" --image -i "$image" -n NAME -o t/out >/dev/null 2>&1; }
earlier_image_sums() { "$old_bin" --image --checksums -i "$image" -n NAME -o t/out >/dev/null 2>&1; }
earlier_image_changed() { earlier_image && printf 'x' | dd of=t/out/NAME/NAME.iso bs=1 seek=400000 conv=notrunc status=none; }
image_is_dir() { mkdir -p t/out/NAME/NAME.iso; }
image_is_link() { mkdir -p t/out/NAME && ln -s ../../elsewhere t/out/NAME/NAME.iso; }
for disc in "$discs"/*/; do
    disc=${disc%/}
    [ -f "$disc/disc.iso" ] || continue
    forms=(image)
    if [ "$loop" = 1 ]; then
        loop_device=$(losetup -r -f --show "$disc/disc.iso") ||
            { echo "$0: no loop device over $disc/disc.iso" >&2; exit 2; }
        forms+=(loop)
    fi
    for form in "${forms[@]}"; do
        [ "$form" = image ] && input=$disc/disc.iso || input=$loop_device
        for verbosity in 0 1 2; do
            for mode in "${IMAGE_MODES[@]}"; do
                # shellcheck disable=SC2086
                compare "$(basename "$disc")_${form}_image" - - main $mode -v $verbosity \
                    -i "$input" -n NAME -o t/out
            done
        done
        compare "$(basename "$disc")_${form}_image_label" - - main --image -i "$input" -o t/out
    done
    if [ -n "$loop_device" ]; then
        losetup -d "$loop_device"
        loop_device=""
    fi
done
compare image_of_tree - - main --image -i "$sample/root" -n NAME -o t/out
for setup in earlier_image earlier_image_sums earlier_image_changed image_is_dir image_is_link \
    target_is_file title_dir_is_file; do
    for mode in "--image" "--image --checksums" "--image --verify" "--image --verify -v 1" \
        "--image --rescue" "--image --dry-run"; do
        # shellcheck disable=SC2086
        compare "$setup" "$setup" - main $mode -i "$image" -n NAME -o t/out
    done
done
if [ "$(id -u)" = 0 ]; then
    for mode in "--image" "--image --rescue" "--image --checksums"; do
        # shellcheck disable=SC2086
        compare image_full_disk full_disk - main $mode -i "$image" -n NAME -o t/out
    done
fi
for limit in 4 600 1024; do
    limited() { ulimit -f "$limit"; trap '' XFSZ; }
    for mode in "--image" "--image --rescue"; do
        # shellcheck disable=SC2086
        compare "image_file_limit_${limit}k" limited - main $mode -i "$image" -n NAME -o t/out
    done
done

# Rescues of the sample disc with bad blocks, served by the FUSE rig. The
# blocks are found in the image by the bytes of the files of the disc's tree.
fuse_fs=${FUSE_FS:-$here/build/ci/tests/discvault_badblock_fs}
# block_of FILE: the first block of the image holding the first block of FILE.
block_of() {
    python3 - "$image" "$1" <<'PY'
import sys
image = open(sys.argv[1], 'rb').read()
head = open(sys.argv[2], 'rb').read(2048)
for at in range(0, len(image), 2048):
    if image[at:at + 2048] == head:
        print(at // 2048)
        break
PY
}
if [ "$(id -u)" = 0 ] && [ -x "$fuse_fs" ] && command -v fusermount3 >/dev/null &&
    command -v python3 >/dev/null; then
    vts_ifo=$(block_of "$sample/root/VIDEO_TS/VTS_01_0.IFO")
    vmg_bup=$(block_of "$sample/root/VIDEO_TS/VIDEO_TS.BUP")
    menu=$(block_of "$sample/root/VIDEO_TS/VIDEO_TS.VOB")
    title=$(block_of "$sample/root/VIDEO_TS/VTS_01_1.VOB")
    rescue_again() { "$old_bin" --image --rescue -i "$fuse_mount/disc.iso" -n NAME -o t/out >/dev/null 2>&1; }
    earlier_then_again() { earlier_image; }
    for bad in "$((title + 40))+1" "$((title + 100))+30" "$vts_ifo+2" "$((vts_ifo + 1))+1 --bad $((vmg_bup))+1" \
        "$((menu + 3))+2 --bad $((title + 200))+5" "0+1" "16+4"; do
        fuse_mount=$work/fuse
        mkdir -p "$fuse_mount"
        # shellcheck disable=SC2086
        "$fuse_fs" "$image" "$fuse_mount" --bad $bad &
        for _ in $(seq 1 50); do [ -f "$fuse_mount/disc.iso" ] && break; sleep 0.1; done
        name="fuse_bad_${bad// /_}"
        for mode in "--image" "--image --rescue" "--image --rescue --quick" \
            "--image --rescue --retries 1" "--image --rescue --scrape-unplayed" \
            "--image --rescue --checksums" "--image --rescue -v 1" "--image --verify"; do
            # shellcheck disable=SC2086
            compare "$name" - - main $mode -i "$fuse_mount/disc.iso" -n NAME -o t/out
        done
        for setup in rescue_again earlier_then_again; do
            for mode in "--image --rescue" "--image --rescue --dry-run" "--image"; do
                # shellcheck disable=SC2086
                compare "${name}_$setup" "$setup" - main $mode -i "$fuse_mount/disc.iso" -n NAME \
                    -o t/out
            done
        done
        fusermount3 -u "$fuse_mount"
        wait
        fuse_mount=""
    done
else
    skipped+=("FUSE rescues of the image (root, fusermount3, python3 and $fuse_fs needed)")
fi

for what in "${skipped[@]}"; do
    echo "left out: $what"
done
echo "runs compared: $runs, runs that differ at all: $raw_differences," \
    "only in the lines and files the issues add: $expected_lines," \
    "expected differences: $expected, differences: $differences"
[ "$differences" = 0 ]
