#!/usr/bin/env bash
# Runs a command inside a private X server with a window manager, as the
# editor tests need a real window (without a window manager the framework's
# desktop code dies on an X error).
set -euo pipefail
exec xvfb-run -a -s '-screen 0 1280x1024x24' bash -c '
    openbox >/dev/null 2>&1 &
    wm=$!
    sleep 0.5
    "$@"
    status=$?
    kill "$wm" 2>/dev/null || true
    exit "$status"' with-display "$@"
