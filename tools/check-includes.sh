#!/usr/bin/env bash
# Checks that every folder of the program includes only the folders it may
# (README, "Layout"): citations, store and shell include no other folder,
# office only store, the window folders store, shell, office, citations and
# the folders below them.
# Prints each include that breaks the rule; exits 1 when there is one.
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"

declare -A allowed=(
  [citations]=""
  [store]=""
  [shell]=""
  [office]="store"
  [browse]="store shell office citations"
  [details]="store shell office citations"
  [projects]="store shell office details citations"
  [files]="store shell office browse citations"
)

bad=0
for folder in "${!allowed[@]}"; do
  [[ -d $folder ]] || continue
  while IFS= read -r line; do
    file=${line%%:*}
    target=$(sed -E 's/.*#include "([a-z]+)\/.*/\1/' <<<"$line")
    [[ $target == "$folder" ]] && continue
    [[ -d $target ]] || continue
    if [[ " ${allowed[$folder]} " != *" $target "* ]]; then
      echo "$file includes $target/: $folder/ may include only: ${allowed[$folder]:-(no other folder)}"
      bad=1
    fi
  done < <(grep -rnE '^\s*#\s*include "[a-z]+/' "$folder" --include='*.cpp' --include='*.h' || true)
done
exit $bad
