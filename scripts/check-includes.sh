#!/usr/bin/env bash
# The include graph between the plug-in's folders, read from the #include
# lines of every source and header in them, in the order they build on each
# other:
#
#   files/ -> state/ -> presets/ -> processor/ -> editor/
#
# Fails when a file in presets/ includes the processor's header, or when the
# folders include each other in a circle. The one edge left out is JUCE's own
# shape: the processor makes its editor (processor/PluginProcessor.cpp
# includes editor/PluginEditor.h). The JUCE-free core (params/, engine/,
# sequencer/, processor/core/) is below all of them and includes none.
# Prints the graph. Usage: check-includes.sh [source root]
set -euo pipefail

root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root"

checked=(files state presets processor editor)
allowedFrom="processor/PluginProcessor.cpp"
allowedTo="editor/PluginEditor.h"

# The folder a path belongs to, into $folder: the core's folders by name,
# the others by their top folder.
folderOf() {
    case "$1" in
        processor/core/*) folder="processor/core" ;;
        */*) folder="${1%%/*}" ;;
        *) folder="" ;;
    esac
}

isChecked() {
    local f
    for f in "${checked[@]}"; do [ "$f" = "$1" ] && return 0; done
    return 1
}

# The file an include line names, into $target, relative to the root: a path
# with a folder from the root, else beside the including file. Empty for what
# is not ours (JUCE's generated headers).
resolve() {
    local from=$1 name=$2 candidate
    target=""
    for candidate in "$name" "${from%/*}/$name"; do
        if [ -f "$candidate" ]; then
            # "a/b/../c" is "a/c".
            while [[ $candidate =~ ^(.*/)?[^/.][^/]*/\.\./(.*)$ ]]; do
                candidate="${BASH_REMATCH[1]}${BASH_REMATCH[2]}"
            done
            target=$candidate
            return
        fi
    done
}

edges=$(mktemp)
problems=$(mktemp)
trap 'rm -f "$edges" "$problems"' EXIT

while IFS= read -r file; do
    folderOf "$file"
    from=$folder
    while IFS= read -r name; do
        resolve "$file" "$name"
        [ -n "$target" ] || continue
        folderOf "$target"
        to=$folder
        [ -n "$to" ] && [ "$to" != "$from" ] || continue
        if [ "$from" = presets ] && [ "$target" = processor/PluginProcessor.h ]; then
            echo "FAIL: $file includes the processor's header (the preset library never does)" >>"$problems"
        fi
        if [ "$file" = "$allowedFrom" ] && [ "$target" = "$allowedTo" ]; then
            echo "allowed $from $to"
        else
            echo "$from $to"
        fi
    done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
done < <(for f in "${checked[@]}"; do [ -d "$f" ] && echo "$f"; done \
             | xargs -r -I{} find {} -path processor/core -prune -o \( -name '*.h' -o -name '*.cpp' \) -type f -print | sort) >"$edges"

echo "Include graph of the plug-in's folders (include lines per edge):"
grep -v '^allowed ' "$edges" | sort | uniq -c | while read -r count from to; do
    if isChecked "$to"; then
        printf '  %-10s -> %-10s %4d\n' "$from" "$to" "$count"
    fi
done
echo "Into the JUCE-free core:"
grep -v '^allowed ' "$edges" | sort -u | while read -r from to; do
    isChecked "$to" || echo "$from $to"
done | awk '{ a[$1] = a[$1] (a[$1] ? ", " : "") $2 } END { for (f in a) printf "  %-10s -> %s\n", f, a[f] }' | sort
grep '^allowed ' "$edges" | sort | uniq -c | while read -r count _ from to; do
    printf '  %-10s -> %-10s %4d  (allowed: %s includes %s, the processor makes its editor)\n' \
        "$from" "$to" "$count" "$allowedFrom" "$allowedTo"
done

# A circle between the checked folders: tsort names the folders on it.
circle=$(grep -v '^allowed ' "$edges" | sort -u | while read -r from to; do
    if isChecked "$from" && isChecked "$to"; then echo "$from $to"; fi
done | tsort 2>&1 >/dev/null | grep -v 'contains a loop' | sed 's/^tsort: //' | paste -sd ' ' || true)
if [ -n "$circle" ]; then
    echo "FAIL: these folders include each other in a circle: $circle" >>"$problems"
fi

if [ -s "$problems" ]; then
    cat "$problems"
    exit 1
fi
echo "No circle; presets/ does not include the processor's header."
