#!/usr/bin/env bash
# The bash completions as bash-completion loads them: options (from the program's own --help),
# the values of --format, and files for LIST and the outputs.
# Usage: completion_test.sh COMPLETIONS_FOLDER PROGRAMS_FOLDER
set -uo pipefail
completions="$1"
PATH="$(cd "$2" && pwd):$PATH"
export PATH
library=/usr/share/bash-completion/bash_completion
[ -r "$library" ] || { echo "bash-completion is not installed (scripts/deps.sh test installs it)" >&2; exit 1; }
# shellcheck source=/dev/null
source "$library"
# shellcheck source=/dev/null
source "$completions/proxyverify"
# shellcheck source=/dev/null
source "$completions/proxyverify-cli"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch" || exit 1
touch list.txt list2.txt results.csv
mkdir lists

failures=0
# complete LINE EXPECTED...: the words offered for the last word of LINE (an empty last word when
# LINE ends in a blank), sorted, must be EXPECTED.
complete_line() {
  local line="$1"
  shift
  local expected
  expected=$(printf '%s\n' "$@" | sort)
  read -r -a COMP_WORDS <<<"$line"
  [[ $line == *" " ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMP_LINE="$line"
  COMP_POINT=${#line}
  COMPREPLY=()
  local function
  function=$(complete -p "${COMP_WORDS[0]}" | sed 's/.*-F \([^ ]*\).*/\1/')
  # compopt speaks only inside a real completion; here it would only complain.
  "$function" "${COMP_WORDS[0]}" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}" 2>/dev/null
  local got
  got=$(printf '%s\n' "${COMPREPLY[@]}" | sed 's|/$||' | sort)
  if [ "$got" != "$expected" ]; then
    printf 'for "%s" expected:\n%s\ngot:\n%s\n' "$line" "$expected" "$got" >&2
    failures=$((failures + 1))
  fi
}

complete_line "proxyverify-cli --form" --format=
complete_line "proxyverify-cli --th" --threads=
complete_line "proxyverify-cli --format " txt jsonl csv
complete_line "proxyverify-cli --format=j" jsonl
complete_line "proxyverify-cli -o res" results.csv
complete_line "proxyverify-cli --failed=res" results.csv
complete_line "proxyverify-cli --resume res" results.csv
complete_line "proxyverify-cli --only-failed res" results.csv
complete_line "proxyverify-cli --shard " # a value of its own: nothing offered
complete_line "proxyverify-cli -t 50 li" list.txt list2.txt lists
complete_line "proxyverify-cli --url " # a value of its own: nothing offered
complete_line "proxyverify --" --help --version
complete_line "proxyverify -v " # the window takes no argument

[ "$failures" -eq 0 ] || { echo "$failures completions were wrong" >&2; exit 1; }
echo "completions as expected"
