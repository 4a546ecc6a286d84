#!/usr/bin/env bash
# Runs one program on a private Xvfb display with a window manager, whose
# process id the program finds in VYR_TEST_WM_PID (a test may hold it, as a
# busy machine does; it is let run before it is ended).
set -u
exec xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp" \
    bash -c 'openbox >/dev/null 2>&1 & wm=$!; sleep 0.5; VYR_TEST_WM_PID=$wm "$@"; rc=$?; kill -CONT $wm 2>/dev/null; kill $wm 2>/dev/null; exit $rc' _ "$@"
