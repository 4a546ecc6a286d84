#!/usr/bin/env bash
# Runs one program on a private Xvfb display with a window manager.
set -u
exec xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp" \
    bash -c 'openbox >/dev/null 2>&1 & wm=$!; sleep 0.5; "$@"; rc=$?; kill $wm 2>/dev/null; exit $rc' _ "$@"
