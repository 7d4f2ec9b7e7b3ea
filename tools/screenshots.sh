#!/usr/bin/env bash
# tools/screenshots.sh [BUILD_DIR]: renders the login window, the sign-up panel, the
# information window and its error page under Xvfb against a local quendrix-service, into
# docs/screenshots/.
# QUENDRIX_SCREENSHOT_SCALE=2 renders them at GDK_SCALE=2 into login@2.png and so on.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/release}
scale=${QUENDRIX_SCREENSHOT_SCALE:-1}
suffix=$([ "$scale" = 1 ] && echo "" || echo "@$scale")
if [ -z "${QUENDRIX_SCREENSHOT_DISPLAY:-}" ]; then
    exec env QUENDRIX_SCREENSHOT_DISPLAY=1 xvfb-run -a \
        -s "-screen 0 $((1280 * scale))x$((1024 * scale))x24" \
        dbus-run-session -- "$0" "$build"
fi

out=$root/docs/screenshots
work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

# Waits up to 60 s for a visible window of the process with this title; prints its id.
window_of() {
    local pid=$1 title=$2 id
    for _ in $(seq 600); do
        # By exact title: xdotool's --name pattern does not tell these titles apart.
        for id in $(xdotool search --onlyvisible --pid "$pid" 2>/dev/null); do
            [ "$(xdotool getwindowname "$id")" = "$title" ] && { echo "$id"; return; }
        done
        sleep 0.1
    done
    echo "screenshots: no window \"$title\"" >&2
    return 1
}

# Saves the window's area of the screen once two grabs in a row agree (drawing has ended).
shoot() {
    local window=$1 file=$2 geometry previous="" current
    eval "$(xdotool getwindowgeometry --shell "$window")"
    geometry="${WIDTH}x${HEIGHT}+${X}+${Y}"
    for _ in $(seq 50); do
        sleep 0.2
        import -window root -crop "$geometry" +repage "$work/shot.png"
        current=$(md5sum <"$work/shot.png")
        [ "$current" = "$previous" ] && break
        previous=$current
    done
    cp "$work/shot.png" "$file"
    echo "screenshots: $file"
}

# Positions are the window's logical pixels; the screen's are scale times as many.
click() {
    xdotool mousemove --window "$1" $(($2 * scale)) $(($3 * scale))
    xdotool click 1
}

mkdir -p "$work/service" "$work/client" "$out"
"$build/bin/quendrix-service" --listen 127.0.0.1:0 --data "$work/service" \
    >"$work/service.out" 2>/dev/null &
pids+=($!)
for _ in $(seq 600); do
    grep -q "listening on" "$work/service.out" && break
    sleep 0.1
done
address=$(sed -n 's/.*listening on \([0-9.:]*\).*/\1/p' "$work/service.out")

cp "$build/bin/quendrix" "$work/client/"
printf '[webserver]\nurl=http://%s/\n' "$address" >"$work/client/url.ini"
cd "$root"
GDK_SCALE=$scale "$work/client/quendrix" &
client=$!
pids+=("$client")

login=$(window_of "$client" "Quendrix用户服务终端")
shoot "$login" "$out/login$suffix.png"

click "$login" 455 476  # 注册新用户
shoot "$login" "$out/signup$suffix.png"
click "$login" 607 378  # 取消

click "$login" 401 268
xdotool windowfocus --sync "$login"
xdotool type --delay 20 demo
click "$login" 401 299
xdotool windowfocus --sync "$login"
xdotool type --delay 20 demo1234
click "$login" 522 283  # 登录

info=$(window_of "$client" "Quendrix信息窗口")
xdotool mousemove 0 0
shoot "$info" "$out/info$suffix.png"

# The find bar: Ctrl+F in the page, a word of the start page typed, its matches highlighted.
click "$info" 700 660
xdotool windowfocus --sync "$info"
xdotool key ctrl+f
sleep 0.5
xdotool type --delay 80 "资讯"
xdotool mousemove 0 0
shoot "$info" "$out/find$suffix.png"

# The service stopped: a channel gives the error page that retries by itself (自动重试).
kill "${pids[0]}"
wait "${pids[0]}" 2>/dev/null || true
click "$info" $((30 + 94 * 3 + 38)) 61
sleep 1  # a refused connection fails at once; the grabs below wait for the drawing to end
xdotool mousemove 0 0
shoot "$info" "$out/error-retry$suffix.png"
