#!/usr/bin/env bash
# Fails, naming the files, when a C++ source under src/, tests/, fuzz/ or
# bench/ differs from what clang-format makes of it (.clang-format).
# Usage: scripts/check_format.sh [clang-format]
set -euo pipefail
cd "$(dirname "$0")/.."
format=${1:-clang-format}
mapfile -t files < <(find src tests fuzz bench -type f \( -name '*.cc' -o -name '*.h' \) | sort)
unformatted=()
for f in "${files[@]}"; do
    "$format" --dry-run -Werror "$f" >/dev/null 2>&1 || unformatted+=("$f")
done
if [ ${#unformatted[@]} -ne 0 ]; then
    echo "not clang-format clean (run: $format -i FILE):" >&2
    printf '  %s\n' "${unformatted[@]}" >&2
    exit 1
fi
echo "${#files[@]} files clang-format clean"
