#!/usr/bin/env bash
# A state saved by one build of the plug-in is restored by the other builds with the same
# values: Linux x86-64, Windows x86-64 and Windows x86 (the Windows hosts under Wine).
# Arguments: wine-runner, then pairs of host and plug-in path, one pair per build, as
# NAME=HOST=PLUGIN. Exits 77 (skipped) when a Windows build is missing.
set -euo pipefail
wine_run="$1"
shift

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export HOME="$work/home"
mkdir -p "$HOME"

names=() hosts=() plugins=()
for entry in "$@"; do
    name="${entry%%=*}"
    rest="${entry#*=}"
    host="${rest%%=*}"
    plugin="${rest#*=}"
    if [ ! -e "$host" ] || [ ! -e "$plugin" ]; then
        echo "skipped: the $name build is not there ($host)"
        exit 77
    fi
    [[ "$host" == *.exe ]] || plugin="$(realpath "$plugin")"
    names+=("$name") hosts+=("$host") plugins+=("$plugin")
done

# Windows programs see the Linux root as drive Z:.
winpath() { printf 'Z:%s' "${1//\//\\}"; }

run_host()
{
    local i="$1"
    shift
    if [[ "${hosts[$i]}" == *.exe ]]; then
        local args=()
        for a in "$@"; do
            case "$a" in
                /*) args+=("$(winpath "$a")") ;;
                *) args+=("$a") ;;
            esac
        done
        "$wine_run" "${hosts[$i]}" "$(winpath "${plugins[$i]}")" "${args[@]}"
    else
        "${hosts[$i]}" "${plugins[$i]}" "$@"
    fi | tr -d '\r' | sed -n '/^value\./p' | sort
}

settings=(set "Limiter Enable=0" set "Threshold=0.3" set "Release=0.41" set "Output Level=0.9"
          set "Dither Enable=1" set "Bits=0.25" set "Noise Shape=0.5" set "Auto Release=0")
failures=0
for i in "${!names[@]}"; do
    run_host "$i" "${settings[@]}" save-state "$work/${names[$i]}.state" >/dev/null
    if [ ! -s "$work/${names[$i]}.state" ]; then
        echo "FAIL: the ${names[$i]} build saved no state"
        failures=$((failures + 1))
    fi
done
[ "$failures" -eq 0 ] || exit 1

# Every build restores every build's state; the values each restore gives must agree
# with those the saving build itself reads back, and must not be the defaults.
defaults="$(run_host 0 values)"
for i in "${!names[@]}"; do
    run_host "$i" load-state "$work/${names[$i]}.state" values >"$work/own.values"
    if [ ! -s "$work/own.values" ] || [ "$(cat "$work/own.values")" = "$defaults" ]; then
        echo "FAIL: the ${names[$i]} build does not restore its own state"
        failures=$((failures + 1))
        continue
    fi
    for j in "${!names[@]}"; do
        [ "$i" = "$j" ] && continue
        run_host "$j" load-state "$work/${names[$i]}.state" values >"$work/restored.values"
        if cmp -s "$work/own.values" "$work/restored.values"; then
            echo "ok: ${names[$i]} state restored by ${names[$j]}"
        else
            echo "FAIL: ${names[$i]} state restored by ${names[$j]} differs:"
            diff "$work/own.values" "$work/restored.values" || true
            failures=$((failures + 1))
        fi
    done
done
[ "$failures" -eq 0 ]
