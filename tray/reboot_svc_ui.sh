#!/bin/sh
# Started by the tray program when the service installs an update, after the
# program has ended: waits until the update has put the new programs in place,
# then starts the tray program again in this desktop session.
# Usage: reboot_svc_ui.sh <tray program> [/service_id <id>]
[ -n "$1" ] || exit 2
sleep 10
exec "$@"
