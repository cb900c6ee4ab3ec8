# Shared by the conversion benchmarks.

# bench_work: a private folder $work (removed at exit) with the settings,
# cache and runtime folders of its own, and no display.
bench_work() {
    work=$(mktemp -d /tmp/quorvin-bench-XXXXXX)
    trap 'rm -rf "$work"' EXIT
    export XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache XDG_RUNTIME_DIR=$work/runtime
    mkdir -p "$XDG_CONFIG_HOME/Drennix/Quorvin" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
    chmod 700 "$XDG_RUNTIME_DIR"
    unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
}

# write_profile N COLUMN...: stores M-Column profile N with those columns in
# the private settings file under $XDG_CONFIG_HOME.
write_profile() {
    local number=$1
    shift
    {
        echo '; Quorvin settings'
        echo "[Software\\Drennix\\Quorvin\\CSV_Fields\\CSV Profile $number]"
        local n=1 c
        for c in "$@"; do
            echo "Col$n=S:$c"
            n=$((n + 1))
        done
    } >"$XDG_CONFIG_HOME/Drennix/Quorvin/settings.reg"
}

# once LABEL CMD...: one timed run; keeps the best wall time (with the CPU
# seconds and peak memory of that run) in $work/LABEL.res as "wall cpu kbytes".
once() {
    local label=$1
    shift
    /usr/bin/time -f "%e %U %S %M" -o "$work/$label.time" "$@" >"$work/$label.out" 2>&1 || {
        echo "$label failed:" >&2
        tail -5 "$work/$label.out" >&2
        exit 1
    }
    local w u s m cpu
    read -r w u s m <"$work/$label.time"
    cpu=$(awk -v u="$u" -v s="$s" 'BEGIN { print u + s }')
    if [ ! -f "$work/$label.res" ] || awk -v a="$w" -v f="$work/$label.res" \
        'BEGIN { getline line < f; split(line, b, " "); exit !(a < b[1]) }'; then
        echo "$w $cpu $m" >"$work/$label.res"
    fi
}
