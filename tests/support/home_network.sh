#!/bin/bash
# A home behind a router, for the tests, in namespaces of its own and nowhere
# else. Run it only through home_network.{h,cpp}, which starts it as
#
#   unshare --net --mount --pid --fork --kill-child bash home_network.sh [INTERNET_ADDRESS...]
#
# so that it is the first process of a new PID namespace, in a network and a
# mount namespace of its own. It mounts a private tmpfs on /run (where
# `ip netns` keeps its names: this machine's /run is never touched) and the
# namespace's own /proc, builds
#
#   home      10.77.0.2/24 on lan0, default route via 10.77.0.1
#   router    10.77.0.1/24 on lan1, 203.0.113.1/24 on wan0, forwarding,
#             nftables masquerade of everything leaving by wan0, nothing
#             new let in from wan0 but what miniupnpd's chains forward
#   internet  203.0.113.10/24 on wan1 (and each INTERNET_ADDRESS/24 given)
#
# joined by two veth pairs (203.0.113.0/24 is the documentation range,
# standing for the Internet), says "home network ready" and then sleeps.
# Everything started inside ends with it: ending this first process ends its
# PID namespace.
set -euo pipefail

mount -t tmpfs -o mode=0755 tmpfs /run
# The PID namespace's own /proc: a process inside finds itself there by the
# number it knows (the sanitizers' leak check reads /proc/PID/task at exit).
mount -t proc proc /proc
mkdir -p /run/netns

for host in home router internet; do
    ip netns add "$host"
    ip -n "$host" link set lo up
done

# The wires: home <-> router (lan0, lan1) and router <-> internet (wan0, wan1).
ip link add lan0 netns home type veth peer name lan1 netns router
ip link add wan0 netns router type veth peer name wan1 netns internet

ip -n home address add 10.77.0.2/24 dev lan0
ip -n home link set lan0 up
ip -n home route add default via 10.77.0.1

ip -n router address add 10.77.0.1/24 dev lan1
ip -n router address add 203.0.113.1/24 dev wan0
ip -n router link set lan1 up
ip -n router link set wan0 up
ip netns exec router sysctl -q -w net.ipv4.ip_forward=1

ip -n internet address add 203.0.113.10/24 dev wan1
for address in "$@"; do
    ip -n internet address add "$address/24" dev wan1
done
ip -n internet link set wan1 up

# The router's firewall and NAT: what leaves for the internet leaves with its
# address; from the internet only answers and what a port mapping lets in
# come through. The empty chains are where miniupnpd, when a test starts it
# on the router, adds its forwards (miniupnpd-nftables' table and chain
# names).
ip netns exec router nft -f - <<'EOF'
table inet filter {
    chain forward {
        type filter hook forward priority filter; policy drop;
        ct state established,related accept
        iifname "lan1" oifname "wan0" accept
        jump miniupnpd
    }
    chain miniupnpd {
    }
    chain prerouting {
        type nat hook prerouting priority dstnat; policy accept;
        jump prerouting_miniupnpd
    }
    chain prerouting_miniupnpd {
    }
    chain postrouting {
        type nat hook postrouting priority srcnat; policy accept;
        jump postrouting_miniupnpd
        oifname "wan0" masquerade
    }
    chain postrouting_miniupnpd {
    }
}
EOF

echo "home network ready"
exec sleep infinity
