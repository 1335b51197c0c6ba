#!/usr/bin/env bash
# Installs what is missing, builds Solvane and starts it.
#
# By default against a demo provider on this computer (tests/fixtures/demo_service.py):
# its panel, demo account, proxy servers and a page to open through them, all on
# 127.0.0.1. The demo stops when the program ends, or on Ctrl-C.
#
#   bash scripts/run-app.sh              the demo build and the demo provider
#   bash scripts/run-app.sh --free-mode  the same provider without accounts: the
#                                        program opens its free mode, and the demo
#                                        nodes come as subscription URLs to add
#   bash scripts/run-app.sh --no-demo    the release build for a real provider
set -euo pipefail
cd "$(dirname "$0")/.."

demo=1
free_mode=0
app_arguments=()
for argument in "$@"; do
    if [ "$argument" = "--no-demo" ]; then
        demo=0
    elif [ "$argument" = "--free-mode" ]; then
        free_mode=1
    else
        app_arguments+=("$argument")
    fi
done
if ((free_mode && !demo)); then
    echo "--free-mode is a demo of its own; it does not go with --no-demo." >&2
    exit 2
fi

bash scripts/install-deps.sh

if ((!demo)); then
    cmake --preset release
    cmake --build --preset release
    exec build/release/bin/Solvane "${app_arguments[@]}"
fi

cmake --preset demo
cmake --build --preset demo

# Everything of a demo run, made afresh each time: the service's certificates,
# server configurations and logs, and the program's own settings and data.
demo_dir="$PWD/build/demo/demo-files"
rm -rf "$demo_dir"
mkdir -p "$demo_dir/app"

app_pid=
stop_demo() {
    trap - EXIT INT TERM HUP
    if [ -n "$app_pid" ] && kill -0 "$app_pid" 2>/dev/null; then
        kill -TERM "$app_pid" 2>/dev/null || true
        wait "$app_pid" 2>/dev/null || true
    fi
    if [ -n "${DEMO_PID:-}" ]; then
        local service_pid=$DEMO_PID
        # End of its input stops the service; it stops its proxy servers itself.
        [ -n "${DEMO[1]:-}" ] && eval "exec ${DEMO[1]}>&-"
        for _ in $(seq 50); do
            kill -0 "$service_pid" 2>/dev/null || break
            sleep 0.1
        done
        kill -TERM "$service_pid" 2>/dev/null || true
        wait "$service_pid" 2>/dev/null || true
    fi
}
trap stop_demo EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

service_arguments=(--dir "$demo_dir/service" --page-port 18480)
((free_mode)) && service_arguments+=(--free-mode)
coproc DEMO { exec /usr/bin/python3 tests/fixtures/demo_service.py "${service_arguments[@]}"; }
ready=
while IFS= read -r -t 60 line <&"${DEMO[0]}"; do
    if [[ "$line" == DEMO_READY\ * ]]; then
        ready=${line#DEMO_READY }
        break
    fi
done
if [ -z "$ready" ]; then
    echo "The demo service did not start." >&2
    exit 1
fi

field() { /usr/bin/python3 -c 'import json, sys; print(json.loads(sys.argv[1])[sys.argv[2]])' "$ready" "$1"; }
panel_url=$(field panel_url)
ca_file=$(field ca_file)
probe=$(field probe)
page_url=$(field page_url)

if ((free_mode)); then
    cat <<EOF

Solvane demo in free mode: no account, nothing goes to the network.
  Subscription   $(field subscription_url)
                 (the three demo nodes as share links; add it with the + button
                 of the Connect tab)
  Clash YAML     $(field clash_url)
                 (the same nodes as a Clash document, to add as a second one)
  Demo page      $page_url  (through a node once connected in Global Mode,
                 as rule mode sends this computer's own addresses direct, e.g.
                 curl --socks5 127.0.0.1:21080 $page_url/ ;
                 SOCKS 127.0.0.1:21080, HTTP 127.0.0.1:21081, or the next free ports)
  Demo files     $demo_dir
Close Solvane's window or press Ctrl-C to end the demo.

EOF
else
    cat <<EOF

Solvane demo: a provider on this computer, nothing goes to the network.
  Sign in with   $(field email)
  Password       $(field password)
  Demo page      $page_url  (through the proxy once connected, e.g.
                 curl --socks5 127.0.0.1:21080 $page_url/ ;
                 SOCKS 127.0.0.1:21080, HTTP 127.0.0.1:21081, or the next free ports)
  Demo files     $demo_dir
Quit Solvane (from its tray menu, or by closing the window when there is no
tray) or press Ctrl-C to end the demo.

EOF
fi

SOLVANE_TEST_API_BASE_URL="$panel_url" \
SOLVANE_TEST_FALLBACK_ORIGINS="" \
SOLVANE_TEST_CA_FILE="$ca_file" \
SOLVANE_DATA_ROOT="$demo_dir/app" \
VEXCORE_TEST_PROBE="$probe" \
    build/demo/bin/Solvane "${app_arguments[@]}" &
app_pid=$!
status=0
wait "$app_pid" || status=$?
app_pid=
exit "$status"
