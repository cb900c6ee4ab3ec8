#!/usr/bin/env bash
# Every include runs downwards: window code on top, the formats and web pages
# below it, the document model, services and platform stand-ins at the
# bottom; code outside ui/ folders is display-free and includes no widgets.
# Prints each include that breaks this and fails when there is one.
set -u
src=${1:?usage: check_layers.sh <src folder>}
cd "$src" || exit 2
bad=0
check() { # folder, pattern of forbidden include paths
    local hits
    hits=$(grep -rnE "^[[:space:]]*#[[:space:]]*include[[:space:]]*\"($2)" "$1" 2>/dev/null)
    if [ -n "$hits" ]; then
        echo "$hits"
        bad=1
    fi
}
check services 'document/|formats/|web/|mainwindow/|editwindow/'
# The ground floor includes only its own headers (and the system's and Qt's):
# what it needs from above, such as the window's wait on a pipe, is handed in.
hits=$(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' platform |
    grep -vE ':[[:space:]]*#[[:space:]]*include[[:space:]]*"platform/')
[ -n "$hits" ] && { echo "$hits"; bad=1; }
check document 'formats/|web/|mainwindow/|editwindow/'
check formats 'mainwindow/|editwindow/'
check web 'mainwindow/|editwindow/'
# Display-free code never includes a ui/ header.
hits=$(grep -rnE --include='*.cpp' --include='*.h' --exclude-dir=ui \
    '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^"]*/ui/' .)
[ -n "$hits" ] && { echo "$hits"; bad=1; }
[ "$bad" = 0 ] && echo "every include runs downwards"
exit "$bad"
