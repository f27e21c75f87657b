#!/bin/bash
# System calls of one FTP transfer, ours and curl's, counted with strace -c -f:
# a figure that does not depend on the machine's load. The server (vsftpd) is
# started apart, so only the client's calls count.
#
#   bench/ftp_syscalls.sh [BUILD_DIR] [MiB] [passive]   (as root; defaults: build, 64, active)
#
# Prints, per direction and client, the calls per MiB: poll (poll, ppoll),
# socket (recv*, send*), file (read, write) and all calls together. ftp_transfer_bench_qt, when built, adds our
# client on the Qt event loop.
set -euo pipefail
build=${1:-build}
mib=${2:-64}
mode=()  # both clients in passive mode: ours with --passive, curl by default
[ "${3:-}" = passive ] && mode=(--passive)
bench=$build/bench/ftp_transfer_bench
bench_qt=$build/bench/ftp_transfer_bench_qt
command -v strace >/dev/null || { echo "needs strace" >&2; exit 1; }
[ -x "$bench" ] || { echo "no $bench: build it first" >&2; exit 1; }

scratch=$(mktemp -d)
mkfifo "$scratch/in"
"$bench" --serve --sizes "$mib" "${mode[@]}" <"$scratch/in" >"$scratch/server" &
server_pid=$!
exec 3>"$scratch/in"
cleanup() {
    exec 3>&-
    wait "$server_pid" || true
    rm -rf "$scratch"
}
trap cleanup EXIT
for _ in $(seq 600); do
    [ -s "$scratch/server" ] && break
    sleep 0.1
done
read -r address work <"$scratch/server"

# Sums the calls of a strace -c table by kind, per MiB.
summary() {
    awk -v mib="$mib" -v who="$1" '
        $NF ~ /^(poll|ppoll)$/ { poll += $4 }
        $NF ~ /^(recv|recvfrom|recvmsg|send|sendto|sendmsg)$/ { net += $4 }
        $NF ~ /^(read|write|pread64|pwrite64)$/ { file += $4 }
        $NF == "total" { total = $4 }
        END { printf "  %-22s poll %7.1f   recv/send %7.1f   read/write %7.1f   all %8.1f\n",
                     who, poll / mib, net / mib, file / mib, total / mib }' "$2"
}

run() {  # label, then the command
    local label=$1
    shift
    strace -c -f -o "$scratch/counts" "$@" >/dev/null 2>"$scratch/stderr" || { cat "$scratch/stderr" >&2; exit 1; }
    summary "$label" "$scratch/counts"
}

user=anonymous:guest@example.com
curl=(/usr/bin/curl -s --user "$user")
[ ${#mode[@]} -eq 0 ] && curl+=(--disable-eprt -P 127.0.0.1)
echo "system calls per MiB, one session of $mib MiB (connect, log in, transfer)"
for direction in up down; do
    echo "$direction"
    run "ours, poll loop" "$bench" --once "$direction" --server "$address" --work "$work" --mib "$mib" "${mode[@]}"
    if [ -x "$bench_qt" ]; then
        run "ours, Qt loop" env QT_QPA_PLATFORM=offscreen "$bench_qt" --once "$direction" --qt \
            --server "$address" --work "$work" --mib "$mib" "${mode[@]}"
    fi
    if [ "$direction" = up ]; then
        run "curl" "${curl[@]}" -T "$work/local/data-$mib.bin" "ftp://$address/curl.bin"
    else
        run "curl" "${curl[@]}" "ftp://$address/data-$mib.bin" -o "$work/local/curl-down.bin"
    fi
done
