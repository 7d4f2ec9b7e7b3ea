#!/bin/sh
# Runs the keyring test program in a session bus of its own, in a temporary home: first with
# no Secret Service on that bus, then with gnome-keyring running there, unlocked.
set -eu
program=$1
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
mkdir -m 700 "$home/run"
HOME=$home XDG_DATA_HOME=$home/share XDG_CONFIG_HOME=$home/config XDG_CACHE_HOME=$home/cache \
XDG_RUNTIME_DIR=$home/run dbus-run-session -- sh -c '
    "$1" --gtest_filter="NoSecretService.*" || exit 1
    eval "$(printf quendrix | gnome-keyring-daemon --unlock --daemonize --components=secrets)"
    "$1" --gtest_filter="Keyring.*"
' keyring-session "$program"
