#!/usr/bin/env bash
# Authors the tests' sample DVD-Video disc with disc_author (ffmpeg, dvdauthor
# and genisoimage underneath), then runs discvault on it: the information
# report, a whole-disc backup that is compared with the disc, a title backup
# and a chapter-range backup; says where the disc is, first and last.
# Usage: scripts/demo.sh [discvault [disc_author]]
set -euo pipefail

bin=${1:-build/dev/discvault}
author=${2:-$(dirname "$bin")/tests/author/disc_author}
work=${DEMO_DIR:-build/demo}
[ -x "$author" ] || { echo "demo: no disc_author at $author (make build first)" >&2; exit 1; }
rm -rf "$work"
mkdir -p "$work"

echo "== authoring the sample disc in $work"
"$author" author sample "$work/disc"
tree=$work/disc/root
image=$work/disc/disc.iso
echo "== the sample disc: $image (its files: $tree)"

echo "== discvault -I -i disc.iso"
"$bin" -I -i "$image"
echo

echo "== discvault -M -i disc.iso -o backup"
"$bin" -M -i "$image" -o "$work/backup"
diff -r "$tree/VIDEO_TS" "$work/backup/SAMPLE/VIDEO_TS"
echo "backup/SAMPLE/VIDEO_TS is identical to the disc's VIDEO_TS"

echo "== discvault -t 1 -i tree -n TITLE1 -o backup"
"$bin" -t 1 -i "$tree" -n TITLE1 -o "$work/backup"
ls -l "$work/backup/TITLE1/VIDEO_TS"

echo "== discvault -t 1 -s 2 -e 3 -i disc.iso -n CHAPTERS -o backup"
"$bin" -t 1 -s 2 -e 3 -i "$image" -n CHAPTERS -o "$work/backup"
ls -l "$work/backup/CHAPTERS/VIDEO_TS"
echo "== done; the sample disc is $image (label SAMPLE), ready for the README's quick start"
echo "   the manual: man -l man/discvault.1"
