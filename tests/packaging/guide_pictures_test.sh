#!/usr/bin/env bash
# The guide shows pictures that the build drew: every picture the page names is a PNG of a real
# size, and every picture drawn is shown by the page. Given the screenshot tool (the build folder's
# guide), each picture must also be no older than the tool that draws it.
# Usage: guide_pictures_test.sh GUIDE_FOLDER [SCREENSHOT_TOOL]
set -euo pipefail
guide="$1"
tool="${2:-}"
page="$guide/index.html"
[ -s "$page" ] || { echo "no guide at $page" >&2; exit 1; }

named=$(grep -o 'src="images/[^"]*"' "$page" | sed 's/^src="images\///; s/"$//' | sort -u)
[ -n "$named" ] || { echo "the guide shows no picture" >&2; exit 1; }
drawn=$(cd "$guide/images" && ls | sort)
[ "$named" = "$drawn" ] || { printf 'named:\n%s\ndrawn:\n%s\n' "$named" "$drawn" >&2; exit 1; }

for picture in $named; do
  file="$guide/images/$picture"
  # The PNG signature, then the IHDR chunk's width and height (big-endian).
  signature=$(od -An -tx1 -N8 "$file" | tr -d ' \n')
  [ "$signature" = 89504e470d0a1a0a ] || { echo "$picture is not a PNG" >&2; exit 1; }
  width=$((16#$(od -An -tx1 -j16 -N4 "$file" | tr -d ' \n')))
  height=$((16#$(od -An -tx1 -j20 -N4 "$file" | tr -d ' \n')))
  if [ "$width" -lt 100 ] || [ "$height" -lt 50 ]; then
    echo "$picture is ${width}x${height}: nothing was drawn" >&2
    exit 1
  fi
  if [ -n "$tool" ] && [ "$file" -ot "$tool" ]; then
    echo "$picture is older than the tool that draws it" >&2
    exit 1
  fi
  echo "$picture: ${width}x${height}"
done
