#!/usr/bin/env bash
# Runs a command in a process group of its own and ends the whole group after it, so that child
# processes it started (tinyproxy, microsocks) go with it even when it aborts. Exits with the
# command's status.
# Usage: scripts/run_in_group.sh COMMAND [ARG...]
set -uo pipefail
setsid "$@" &
group=$!
status=0
wait "$group" || status=$?
kill -KILL -- "-$group" 2>/dev/null || true
exit "$status"
