#!/usr/bin/env bash
# Lists what the real HOME holds for the program (the folders it writes by default, and those the
# XDG variables name), or compares that list with one recorded before the tests ran:
#   real_home_check.sh record LIST [HOMES]  writes the list, and empties the tests' homes
#   real_home_check.sh compare LIST         fails, naming them, when entries are new or changed
set -euo pipefail
mode=$1 list=$2 homes=${3:-}
app=com.tavrin.desktop

folders() {
    printf '%s\n' "$HOME/.config/$app" "$HOME/.local/share/$app" "$HOME/.local/state/$app" \
        "$HOME/.cache/$app" "${XDG_CONFIG_HOME:-$HOME/.config}/$app" \
        "${XDG_DATA_HOME:-$HOME/.local/share}/$app" "${XDG_STATE_HOME:-$HOME/.local/state}/$app" \
        "${XDG_CACHE_HOME:-$HOME/.cache}/$app" | sort -u
}

# Every entry with its type, size and modification time.
listing() {
    folders | while read -r folder; do
        if [ -e "$folder" ]; then find "$folder" -printf '%p\t%y\t%s\t%T@\n'; fi
    done | sort
}

case "$mode" in
record)
    if [ -n "$homes" ]; then rm -rf "$homes" && mkdir -p "$homes"; fi
    listing >"$list"
    echo "recorded $(wc -l <"$list") entries under the real HOME for $app"
    ;;
compare)
    if [ ! -f "$list" ]; then
        echo "no list recorded before the tests: $list" >&2
        exit 1
    fi
    changed=$(comm -13 "$list" <(listing) | cut -f1)
    if [ -n "$changed" ]; then
        echo "the test run wrote into the real HOME (new or changed since the run began):" >&2
        sed 's/^/  /' <<<"$changed" >&2
        exit 1
    fi
    echo "nothing new under the real HOME for $app"
    ;;
*)
    echo "usage: $0 record|compare LIST" >&2
    exit 2
    ;;
esac
