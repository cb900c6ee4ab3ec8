#!/usr/bin/env bash
# Builds Quorvin (installing what is missing) and starts it with the given arguments.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/scripts/setup.sh"
build_dir="${QUORVIN_BUILD_DIR:-build}"
case "$build_dir" in /*) ;; *) build_dir="$here/$build_dir" ;; esac
# The web engine prints its whole configuration at start unless told not to.
export QT_LOGGING_RULES="${QT_LOGGING_RULES:-qt.webenginecontext.info=false}"
needs_display=1
for a in "$@"; do [ "$a" = "-o" ] && needs_display=0; done
if [ $needs_display -eq 1 ] && [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    # No desktop here: run on a virtual screen so the window can still start.
    exec xvfb-run -a "$build_dir/quorvin" "$@"
fi
exec "$build_dir/quorvin" "$@"
