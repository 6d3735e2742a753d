#!/usr/bin/env bash
# Packs every module source folder content/modules/NAME (meta.xml, circuitnetwork.xml and an optional
# defaultstate.xml, turned into default_preset.vt) into content/data/modules/NAME.sa.
# usage: tools/content/pack_modules.sh PATH/TO/tubeforge-cli
set -euo pipefail
top="$(cd "$(dirname "$0")/../.." && pwd)"
cli="${1:?usage: pack_modules.sh PATH/TO/tubeforge-cli}"
mkdir -p "$top/content/data/modules"
for source in "$top"/content/modules/*/; do
    name="$(basename "$source")"
    work="$(mktemp -d)"
    trap 'rm -rf "$work"' EXIT
    cp "$source/meta.xml" "$source/circuitnetwork.xml" "$work/"
    if [ -f "$source/defaultstate.xml" ]; then
        python3 "$top/tools/content/make_default_state.py" "$source/defaultstate.xml" "$work/default_preset.vt"
    fi
    "$cli" archive pack "$work" "$top/content/data/modules/$name.sa"
    rm -rf "$work"
    trap - EXIT
done
