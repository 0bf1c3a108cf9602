#!/usr/bin/env bash
# Authors the disc that the fuzz targets alter: two title sets (16:9 with
# audio of 2 and 6 channels, a sub-picture stream and a menu; 4:3 with one
# stereo stream), three titles, chapters spread over several programs and
# cells, a video manager menu. The title sets' title VOBs are of similar
# size, so that the main-feature choice weighs aspect ratios, chapters and
# streams, all of which the video manager declares.
# Usage: author_disc.sh <work directory> <image to write>
set -euo pipefail

work=$1
image=$2
rm -rf "$work"
mkdir -p "$work"

ffmpeg -loglevel error -y \
    -f lavfi -i "testsrc=duration=3:size=720x480:rate=30000/1001" \
    -f lavfi -i "sine=frequency=440:duration=3" \
    -f lavfi -i "sine=frequency=660:duration=3" \
    -map 0 -map 1 -map 2 -ac:a:0 2 -ac:a:1 6 \
    -target ntsc-dvd -aspect 16:9 "$work/wide.mpg"
ffmpeg -loglevel error -y \
    -f lavfi -i "testsrc=duration=2:size=720x480:rate=30000/1001" \
    -f lavfi -i "sine=frequency=550:duration=2" \
    -map 0 -map 1 -ac 2 -target ntsc-dvd -aspect 4:3 "$work/narrow.mpg"
ffmpeg -loglevel error -y \
    -f lavfi -i "testsrc=duration=2:size=720x480:rate=30000/1001" \
    -f lavfi -i "sine=frequency=330:duration=2" \
    -map 0 -map 1 -ac 2 -target ntsc-dvd -aspect 4:3 "$work/narrow2.mpg"

cat >"$work/disc.xml" <<XML
<dvdauthor dest="$work/tree">
  <vmgm><menus><pgc><vob file="$work/narrow.mpg"/><post>jump title 1;</post></pgc></menus></vmgm>
  <titleset>
    <menus><pgc><vob file="$work/narrow.mpg"/></pgc></menus>
    <titles>
      <audio lang="en"/><audio lang="fr"/><subpicture lang="en"/>
      <pgc><vob file="$work/wide.mpg" chapters="0,0:01,0:02"/></pgc>
      <pgc><vob file="$work/wide.mpg"/><vob file="$work/wide.mpg" chapters="0,0:01"/></pgc>
    </titles>
  </titleset>
  <titleset>
    <titles><pgc><vob file="$work/narrow.mpg" chapters="0,0:01"/><vob file="$work/narrow2.mpg"/></pgc></titles>
  </titleset>
</dvdauthor>
XML
VIDEO_FORMAT=NTSC dvdauthor -x "$work/disc.xml" >"$work/dvdauthor.log" 2>&1
genisoimage -quiet -dvd-video -V FUZZDISC -o "$image" "$work/tree"
