#!/usr/bin/env bash
# Crafted files: each generator bench/crafted/<shape>.<ext>.py builds one file
# shape that aims at a reader's worst path. The shape is built at its base size
# and at twice that and converted with "quorvin FILE -o out.gpx"; one line per
# shape gives both sizes, both wall times and peak memories, the ratios of the
# larger run to the smaller (about 2 for linear growth) and the exit statuses.
# A benchmark, not a test: it prints figures and never judges them.
#
# A generator, run with /usr/bin/python3, prints its base size in KB when
# called with --size, and writes a file of about SIZE_KB KB when called as
# "gen.py OUT SIZE_KB".
#
# usage: bench/crafted_files_bench.sh [path/to/quorvin] [shape pattern] [seconds per run]
#   shape pattern: a shell pattern on the shape names ("*reference*"); all by default
#   seconds per run: a run still going then is stopped and shown as "stopped" (600)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
quorvin=$(readlink -f "${1:-$here/../build/quorvin}")
pattern=${2:-*}
limit=${3:-600}
python=/usr/bin/python3
[ -x "$quorvin" ] || { echo "no quorvin binary at $quorvin" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "/usr/bin/time is missing" >&2; exit 2; }
[ -x "$python" ] || { echo "$python is missing" >&2; exit 2; }

# shellcheck source=bench_lib.sh
source "$here/bench_lib.sh"
bench_work

# convert LABEL FILE: one conversion with settings of its own; leaves
# "seconds kbytes status" in $work/LABEL.res.
convert() {
    local label=$1 file=$2 run=$work/run-$1
    rm -rf "$run"
    mkdir -p "$run/home" "$run/config/Drennix/Quorvin" "$run/cache" "$run/runtime"
    chmod 700 "$run/runtime"
    local status=0
    HOME=$run/home XDG_CONFIG_HOME=$run/config XDG_CACHE_HOME=$run/cache \
        XDG_RUNTIME_DIR=$run/runtime QT_QPA_PLATFORM=offscreen \
        /usr/bin/time -v -o "$work/$label.time" timeout -k 10 "$limit" \
        "$quorvin" "$file" -o "$run/out.gpx" >"$work/$label.out" 2>&1 || status=$?
    local seconds kbytes
    seconds=$(awk -F': ' '/Elapsed \(wall clock\)/ {
        n = split($2, p, ":"); s = 0; for (k = 1; k <= n; k++) s = s * 60 + p[k]; print s }' \
        "$work/$label.time" 2>/dev/null || true)
    kbytes=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$work/$label.time" \
        2>/dev/null || true)
    [ "$status" -eq 124 ] && status=stopped
    echo "${seconds:--} ${kbytes:--} $status" >"$work/$label.res"
    rm -rf "$run"
}

ratio() {
    awk -v a="$1" -v b="$2" 'BEGIN {
        if (a == "-" || b == "-" || a + 0 <= 0) print "-"; else printf "%.2f", b / a }'
}
megabytes() {
    awk -v k="$1" 'BEGIN { if (k == "-") print "-"; else printf "%.1f", k / 1024 }'
}

echo "program: $quorvin"
printf '%-28s %8s %8s %8s %8s %8s %8s %7s %7s %s\n' shape "KB" "KB x2" "s" "s x2" \
    "MB" "MB x2" "t ratio" "m ratio" "exit"
shopt -s nullglob
for gen in "$here"/crafted/*.*.py; do
    name=$(basename "$gen" .py) # shape.ext
    shape=${name%.*}
    ext=${name##*.}
    # shellcheck disable=SC2053
    [[ $shape == $pattern ]] || continue
    base=$("$python" "$gen" --size)
    small=$work/$shape-small.$ext
    large=$work/$shape-large.$ext
    "$python" "$gen" "$small" "$base"
    # A base size may be a fraction of a KB (a few KB of workbook name
    # gigabytes of text), which shell arithmetic does not take.
    "$python" "$gen" "$large" "$(awk -v b="$base" 'BEGIN { print 2 * b }')"
    convert small "$small"
    convert large "$large"
    read -r s1 m1 x1 <"$work/small.res"
    read -r s2 m2 x2 <"$work/large.res"
    printf '%-28s %8s %8s %8s %8s %8s %8s %7s %7s %s\n' "$shape.$ext" \
        $(($(stat -c %s "$small") / 1024)) $(($(stat -c %s "$large") / 1024)) "$s1" "$s2" \
        "$(megabytes "$m1")" "$(megabytes "$m2")" "$(ratio "$s1" "$s2")" \
        "$(ratio "$m1" "$m2")" "$x1 $x2"
    rm -f "$small" "$large"
done
