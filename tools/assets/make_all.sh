#!/bin/sh
# Remakes every generated resource: runs each tools/assets/make_*.py and make_*.sh in name order.
# Every generator is deterministic, so a clean tree stays clean unless a generator changed.
set -e
dir=$(cd "$(dirname "$0")" && pwd)
for script in "$dir"/make_*.py "$dir"/make_*.sh; do
    [ -e "$script" ] || continue
    case "$(basename "$script")" in
        make_all.sh) continue ;;
        *.py) echo "== $(basename "$script")"; /usr/bin/python3 "$script" ;;
        *.sh) echo "== $(basename "$script")"; sh "$script" ;;
    esac
done
