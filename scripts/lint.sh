#!/usr/bin/env bash
# Runs clang-tidy (the checks of .clang-tidy) over the project's sources as the default build
# compiles them, and fails on any finding. Builds the default preset first, for its
# compile_commands.json and the sources it generates.
# Usage: scripts/lint.sh [FOLDER...]   (default: every folder the build compiles)
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
scripts/deps.sh build test clang-tidy
cmake --preset default -DPV_BUILD_TESTS=ON ${PV_CMAKE_ARGS:-} >/dev/null
cmake --build --preset default >/dev/null
folders=("$@")
[ ${#folders[@]} -eq 0 ] && folders=(app cli pool skin tests tools verify web)
pattern="^$root/($(IFS='|'; echo "${folders[*]}"))/"
mapfile -t sources < <(python3 - "$root/build/compile_commands.json" "$pattern" <<'PY'
import json, re, sys
entries = json.load(open(sys.argv[1]))
pattern = re.compile(sys.argv[2])
print("\n".join(sorted({e["file"] for e in entries if pattern.match(e["file"])})))
PY
)
echo "clang-tidy over ${#sources[@]} sources"
# The build's own -Werror would turn clang's view of GCC's warnings into errors that are no
# finding of ours.
printf '%s\n' "${sources[@]}" |
  xargs -P "${PV_LINT_JOBS:-$(nproc)}" -n 4 \
    clang-tidy -p build --quiet --warnings-as-errors='*' --extra-arg=-Wno-error \
               --extra-arg=-Wno-unknown-warning-option
