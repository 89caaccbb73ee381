#!/usr/bin/env bash
# Network namespaces for mDNS tests, each with its own D-Bus system bus and avahi-daemon, so no
# multicast ever leaves the machine's own namespace.
#   netns-lab.sh up DIR NAME...   make namespaces NAME... (two names: joined by a veth pair,
#                                 10.77.N.1/24 on the first and 10.77.N.2/24 on the second)
#   netns-lab.sh down DIR         stop what `up` started (by the ids it recorded), delete the namespaces
# With TOVI_LAB_IPV6=1 the daemons also speak IPv6 and the veth ends get fe80::1 and fe80::2;
# with TOVI_LAB_LINKS=2 as well a second pair ("w" for "v") joins them, 10.78.N.1 and 10.78.N.2.
# Exit 77 with the reason on stderr when namespaces or the daemons cannot be had here.
set -uo pipefail

skip() { echo "$*" >&2; exit 77; }

# A veth pair named PREFIX + the last six letters of each namespace, NET.1 in A and NET.2 in B.
join() {
  local a=$1 b=$2 prefix=$3 net=$4
  ip link add "$prefix${a: -6}" netns "$a" type veth peer name "$prefix${b: -6}" netns "$b" || skip "cannot make a veth pair"
  ip -n "$a" addr add "$net.1/24" dev "$prefix${a: -6}"
  ip -n "$b" addr add "$net.2/24" dev "$prefix${b: -6}"
  if [[ ${TOVI_LAB_IPV6:-} == 1 ]]; then
    ip -n "$a" -6 addr add fe80::1/64 dev "$prefix${a: -6}" nodad
    ip -n "$b" -6 addr add fe80::2/64 dev "$prefix${b: -6}" nodad
  fi
  ip -n "$a" link set "$prefix${a: -6}" up
  ip -n "$b" link set "$prefix${b: -6}" up
}

up() {
  local dir=$1; shift
  mkdir -p "$dir" && chmod 755 "$dir"
  [[ $(id -u) == 0 ]] || skip "namespaces need root"
  for tool in ip unshare dbus-daemon avahi-daemon; do
    command -v "$tool" >/dev/null || skip "$tool is not installed"
  done
  local names=("$@") subnet=$(( ($$ % 200) + 20 ))
  for name in "${names[@]}"; do
    ip netns add "$name" 2>/dev/null || skip "cannot make network namespaces (ip netns add failed)"
    echo "$name" >>"$dir/namespaces"
    ip -n "$name" link set lo up
  done
  if (( ${#names[@]} == 2 )); then
    local a=${names[0]} b=${names[1]}
    join "$a" "$b" v "10.77.$subnet"
    [[ ${TOVI_LAB_LINKS:-1} == 2 ]] && join "$a" "$b" w "10.78.$subnet"
    echo "10.77.$subnet" >"$dir/subnet"
  fi
  for name in "${names[@]}"; do
    local d="$dir/$name"
    mkdir -p "$d/run/avahi-daemon" && chmod 755 "$d" "$d/run" "$d/run/avahi-daemon"
    sed -e "s|<listen>.*</listen>|<listen>unix:path=$d/system_bus_socket</listen>|" \
        -e "s|<pidfile>.*</pidfile>|<pidfile>$d/dbus.pid</pidfile>|" \
        -e "s|<includedir>system.d</includedir>|<includedir>/usr/share/dbus-1/system.d</includedir>|" \
        /usr/share/dbus-1/system.conf >"$d/bus.conf"
    dbus-daemon --config-file="$d/bus.conf" --fork --print-pid >"$d/dbus.started" 2>"$d/dbus.log" \
      || skip "dbus-daemon did not start: $(cat "$d/dbus.log")"
    local ipv6=no
    [[ ${TOVI_LAB_IPV6:-} == 1 ]] && ipv6=yes
    printf '[server]\nhost-name=%s\nuse-ipv4=yes\nuse-ipv6=%s\nratelimit-interval-usec=1000000\nratelimit-burst=1000\n[wide-area]\nenable-wide-area=no\n[publish]\npublish-hinfo=no\npublish-workstation=no\n' \
      "$name" "$ipv6" >"$d/avahi.conf"
    ip netns exec "$name" unshare -m sh -c "mount --bind '$d/run' /run &&
      DBUS_SYSTEM_BUS_ADDRESS=unix:path='$d/system_bus_socket' exec avahi-daemon --no-chroot -f '$d/avahi.conf'" \
      >"$d/avahi.log" 2>&1 &
    echo $! >"$d/avahi.started"
  done
  for name in "${names[@]}"; do
    local d="$dir/$name" tries=0
    until grep -q "Server startup complete" "$d/avahi.log"; do
      (( ++tries > 100 )) && skip "avahi-daemon did not start: $(tail -3 "$d/avahi.log")"
      sleep 0.05
    done
  done
}

down() {
  local dir=$1
  for started in "$dir"/*/avahi.started "$dir"/*/dbus.started; do
    [[ -f $started ]] && kill "$(head -1 "$started")" 2>/dev/null
  done
  sleep 0.1
  if [[ -f $dir/namespaces ]]; then
    while read -r name; do ip netns del "$name" 2>/dev/null; done <"$dir/namespaces"
  fi
  return 0
}

case ${1:-} in
  up) shift; up "$@" ;;
  down) shift; down "$@" ;;
  *) echo "usage: $0 up DIR NAME... | down DIR" >&2; exit 2 ;;
esac
