#!/bin/sh
# Runs the keyring test program in session buses of its own, each in a temporary home: first with
# no Secret Service on the bus, then with gnome-keyring running there, unlocked; then, on a bus
# and in a home of their own, the locked keyring cases, which start gnome-keyring themselves.
set -eu
program=$1
homes=$(mktemp -d)
trap 'rm -rf "$homes"' EXIT

# in_home NAME COMMAND...: runs the command in a new home, with a session bus of its own.
in_home() {
    home=$homes/$1
    shift
    mkdir -p "$home"
    mkdir -m 700 "$home/run"
    HOME=$home XDG_DATA_HOME=$home/share XDG_CONFIG_HOME=$home/config XDG_CACHE_HOME=$home/cache \
    XDG_RUNTIME_DIR=$home/run dbus-run-session -- "$@"
}

in_home open sh -c '
    "$1" --gtest_filter="NoSecretService.*" || exit 1
    eval "$(printf quendrix | gnome-keyring-daemon --unlock --daemonize --components=secrets)"
    "$1" --gtest_filter="Keyring.*"
' keyring-session "$program"
in_home locked "$program" --gtest_filter="LockedKeyring.*"
