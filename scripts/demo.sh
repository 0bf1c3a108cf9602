#!/usr/bin/env bash
# Authors a small sample DVD-Video disc with ffmpeg, dvdauthor and genisoimage,
# then runs discvault on it: the information report, a whole-disc backup that
# is compared with the disc, a title backup and a chapter-range backup.
set -euo pipefail

bin=${1:-build/dev/discvault}
work=${DEMO_DIR:-build/demo}
rm -rf "$work"
mkdir -p "$work"

echo "== authoring the sample disc in $work"
ffmpeg -loglevel error -y \
    -f lavfi -i "testsrc=duration=3:size=720x480:rate=30000/1001" \
    -f lavfi -i "sine=frequency=440:duration=3" \
    -f lavfi -i "sine=frequency=660:duration=3" \
    -map 0 -map 1 -map 2 -ac:a:0 2 -ac:a:1 6 \
    -target ntsc-dvd -aspect 16:9 "$work/clip.mpg"
cat >"$work/disc.xml" <<XML
<dvdauthor dest="$work/tree">
  <vmgm><menus><pgc><vob file="$work/clip.mpg"/><post>jump title 1;</post></pgc></menus></vmgm>
  <titleset>
    <menus><pgc><vob file="$work/clip.mpg"/></pgc></menus>
    <titles><pgc><vob file="$work/clip.mpg" chapters="0,0:01,0:02"/></pgc></titles>
  </titleset>
</dvdauthor>
XML
VIDEO_FORMAT=NTSC dvdauthor -x "$work/disc.xml" >"$work/dvdauthor.log" 2>&1
genisoimage -quiet -dvd-video -V SAMPLE -o "$work/sample.iso" "$work/tree"

echo "== discvault -I -i sample.iso"
"$bin" -I -i "$work/sample.iso"
echo

echo "== discvault -M -i sample.iso -o backup"
"$bin" -M -i "$work/sample.iso" -o "$work/backup"
diff -r "$work/tree/VIDEO_TS" "$work/backup/SAMPLE/VIDEO_TS"
echo "backup/SAMPLE/VIDEO_TS is identical to the disc's VIDEO_TS"

echo "== discvault -t 1 -i tree -n TITLE1 -o backup"
"$bin" -t 1 -i "$work/tree" -n TITLE1 -o "$work/backup"
ls -l "$work/backup/TITLE1/VIDEO_TS"

echo "== discvault -t 1 -s 2 -e 3 -i sample.iso -n CHAPTERS -o backup"
"$bin" -t 1 -s 2 -e 3 -i "$work/sample.iso" -n CHAPTERS -o "$work/backup"
ls -l "$work/backup/CHAPTERS/VIDEO_TS"
echo "== done"
