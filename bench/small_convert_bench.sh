#!/usr/bin/env bash
# Start-up cost of a conversion: "quorvin -o" against gpsbabel on a
# 2-waypoint file (many runs, as a script converting many small files would)
# and on a 49,000-waypoint file. Prints the mean wall time per run and the
# peak memory of one run (goals: 2 waypoints no slower than gpsbabel and under
# 20 MB; 49,000 waypoints faster than gpsbabel).
#
# usage: bench/small_convert_bench.sh [path/to/quorvin] [runs]
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
quorvin=$(readlink -f "${1:-$here/../build/quorvin}")
runs=${2:-200}
[ -x "$quorvin" ] || { echo "no quorvin binary at $quorvin" >&2; exit 2; }
command -v gpsbabel >/dev/null || { echo "gpsbabel is not installed" >&2; exit 2; }

work=$(mktemp -d /tmp/quorvin-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache XDG_RUNTIME_DIR=$work/runtime
mkdir -p "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM

python3 "$here/gen_garmin_gpx.py" "$work/tiny.gpx" 2
python3 "$here/gen_garmin_gpx.py" "$work/mid.gpx" 49000

# pair RUNS: runs quorvin and gpsbabel on $input by turns (so a change in the
# machine's load meets both alike) and prints the mean seconds per run of each.
pair() {
    python3 - "$1" "$quorvin" "$work/$input.gpx" "$work" <<'PY'
import subprocess, sys, time
n, quorvin, src, work = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4]
cmds = [[quorvin, src, "-o", work + "/q.gpx"],
        ["gpsbabel", "-i", "gpx", "-f", src, "-o", "gpx", "-F", work + "/b.gpx"]]
total = [0.0, 0.0]
for _ in range(n):
    for k, cmd in enumerate(cmds):
        t = time.perf_counter()
        if subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode:
            sys.exit("failed: " + " ".join(cmd))
        total[k] += time.perf_counter() - t
print("%.4f %.4f" % (total[0] / n, total[1] / n))
PY
}
peak() {
    /usr/bin/time -f "%M" -o "$work/peak" "$@" >/dev/null 2>&1
    awk '{ printf "%.1f", $1 / 1024 }' "$work/peak"
}

printf '%-22s %-9s %12s %10s\n' input program "s per run" "peak MB"
status=0
for input in tiny mid; do
    n=$runs
    [ $input = mid ] && n=5
    read -r q b < <(pair $n)
    qm=$(peak "$quorvin" "$work/$input.gpx" -o "$work/q.gpx")
    bm=$(peak gpsbabel -i gpx -f "$work/$input.gpx" -o gpx -F "$work/b.gpx")
    printf '%-22s %-9s %12s %10s\n' "$input.gpx" quorvin "$q" "$qm" "$input.gpx" gpsbabel "$b" "$bm"
    ok=$(awk -v q="$q" -v b="$b" -v m="$qm" -v i="$input" 'BEGIN {
        if (i == "tiny") print (q <= b * 1.05 && m < 20) ? "met" : "NOT met";
        else print (q < b) ? "met" : "NOT met" }')
    echo "  $input: goal $ok"
    [ "$ok" = met ] || status=1
done
exit $status
