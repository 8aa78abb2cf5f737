#!/usr/bin/env bash
# A throw-away PostgreSQL server for the tests of client/server mode.
#   pg-server.sh start <folder>   initdb into <folder>/data, listen on a free
#                                 port of 127.0.0.1, write "127.0.0.1:<port>"
#                                 to <folder>/address
#   pg-server.sh stop <folder>    stop it and remove the folder
#   pg-server.sh halt <folder> [fast|immediate]
#                                 stop it as a server that goes away does,
#                                 its data kept (fast: sessions are told)
#   pg-server.sh resume <folder>  start a halted one again on its port
#   pg-server.sh password <folder> <user> <password> [encrypted]
#                                 a login role that must give its password
#                                 (scram-sha-256) on 127.0.0.1; the others
#                                 stay trusted. encrypted: over TLS only, as
#                                 an event's server admits it (a session
#                                 without encryption is refused)
#   pg-server.sh sql <folder> <statement>
#                                 runs the statement as the trusted user
# The tests run it with fsync off; PENDRIX_PG_FSYNC=on starts it as an event's
# server runs, every commit on the disk (for the figures of tools/load_sim).
# PostgreSQL refuses to run as root: as root the server runs as the user
# "postgres" (Debian's package creates it) or else "nobody".
set -euo pipefail
action=${1:?start or stop}
top=${2:?folder}

bindir=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
[ -x "$bindir/initdb" ] || { echo "PostgreSQL server programs not found (apt-get install postgresql)" >&2; exit 1; }

as_user() {
  if [ "$(id -u)" -eq 0 ]; then
    runuser -u "$runas" -- "$@"
  else
    "$@"
  fi
}
runas=$(id -un)
if [ "$(id -u)" -eq 0 ]; then
  if getent passwd postgres >/dev/null; then runas=postgres; else runas=nobody; fi
fi

fsync=${PENDRIX_PG_FSYNC:-off}
case "$fsync" in on|off) ;; *) echo "PENDRIX_PG_FSYNC is on or off" >&2; exit 2 ;; esac

serve() {   # data folder, port
  as_user "$bindir/pg_ctl" -D "$1/db" -l "$1/server.log" -w -t 60 \
    -o "-c listen_addresses=127.0.0.1 -p $2 -c unix_socket_directories=$1 -c max_connections=200 -c fsync=$fsync" \
    start >/dev/null
}

case "$action" in
start)
  # A server of an earlier run that was not stopped goes first.
  if [ -L "$top/data" ]; then
    old=$(readlink "$top/data")
    if [ -f "$old/db/postmaster.pid" ]; then
      as_user "$bindir/pg_ctl" -D "$old/db" -m immediate -w stop >/dev/null 2>&1 || true
    fi
    rm -rf "$old"
  fi
  rm -rf "$top"
  mkdir -p "$top"
  # The server's user must reach the folder (the build tree may lie under a private home).
  data=$(mktemp -d /tmp/pendrix-pg.XXXXXX)
  chmod 755 "$data"
  ln -s "$data" "$top/data"
  [ "$(id -u)" -eq 0 ] && chown "$runas" "$data"
  as_user "$bindir/initdb" -D "$data/db" -U pendrix --auth=trust --encoding=UTF8 --locale=C.UTF-8 >"$top/initdb.log" 2>&1 \
    || { cat "$top/initdb.log" >&2; exit 1; }
  # A self-signed certificate when openssl is there: sessions then run over TLS as at an event.
  if command -v openssl >/dev/null 2>&1; then
    as_user openssl req -new -x509 -days 2 -nodes -subj "/CN=127.0.0.1" \
      -keyout "$data/db/server.key" -out "$data/db/server.crt" >/dev/null 2>&1 \
      && echo "ssl = on" >>"$data/db/postgresql.conf" || true
  fi
  # A port outside those the kernel gives to outgoing connections: while a
  # test has its server halted, a client's connection elsewhere could take
  # the port and the server could not come back on it.
  lowest=20000 highest=60000
  if read -r ephemeral_low ephemeral_high </proc/sys/net/ipv4/ip_local_port_range 2>/dev/null; then
    if [ "$ephemeral_low" -gt 11024 ]; then
      lowest=10000 highest=$(( ephemeral_low - 1 ))
    elif [ "$ephemeral_high" -lt 64511 ]; then
      lowest=$(( ephemeral_high + 1 )) highest=65535
    fi
  fi
  for attempt in 1 2 3 4 5 6 7 8 9 10; do
    port=$(( lowest + (RANDOM * 32768 + RANDOM) % (highest - lowest + 1) ))
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && continue   # taken
    if serve "$data" "$port"; then
      as_user "$bindir/psql" -h 127.0.0.1 -p "$port" -U pendrix -d postgres -q -c "CREATE DATABASE pendrix" >/dev/null
      echo "127.0.0.1:$port" >"$top/address"
      echo "PostgreSQL test server on 127.0.0.1:$port ($runas)"
      exit 0
    fi
  done
  cat "$data/server.log" >&2 || true
  exit 1
  ;;
halt)
  mode=${3:-fast}
  case "$mode" in fast|immediate) ;; *) echo "halt fast or halt immediate" >&2; exit 2 ;; esac
  as_user "$bindir/pg_ctl" -D "$(readlink "$top/data")/db" -m "$mode" -w stop >/dev/null
  ;;
resume)
  address=$(cat "$top/address")
  serve "$(readlink "$top/data")" "${address##*:}" || { tail -n 20 "$(readlink "$top/data")/server.log" >&2; exit 1; }
  ;;
password)
  user=${3:?user} secret=${4:?password}
  data=$(readlink "$top/data")
  address=$(cat "$top/address")
  as_user "$bindir/psql" -h 127.0.0.1 -p "${address##*:}" -U pendrix -d postgres -q \
    -c "CREATE ROLE \"$user\" LOGIN PASSWORD '$secret'" >/dev/null
  if [ "${5:-}" = encrypted ]; then
    lines="hostssl all $user 127.0.0.1/32 scram-sha-256\nhostnossl all $user 127.0.0.1/32 reject"
  else
    lines="host all $user 127.0.0.1/32 scram-sha-256"
  fi
  as_user sh -c "{ printf '$lines\n'; cat '$data/db/pg_hba.conf'; } >'$data/db/pg_hba.new' \
    && mv '$data/db/pg_hba.new' '$data/db/pg_hba.conf'"
  as_user "$bindir/pg_ctl" -D "$data/db" reload >/dev/null
  ;;
sql)
  statement=${3:?statement}
  address=$(cat "$top/address")
  as_user "$bindir/psql" -h 127.0.0.1 -p "${address##*:}" -U pendrix -d postgres -q -v ON_ERROR_STOP=1 \
    -c "$statement" >/dev/null
  ;;
stop)
  if [ -L "$top/data" ]; then
    data=$(readlink "$top/data")
    as_user "$bindir/pg_ctl" -D "$data/db" -m fast -w stop >/dev/null 2>&1 || true
    rm -rf "$data"
  fi
  rm -rf "$top"
  ;;
*)
  echo "usage: $0 start|stop|halt|resume|password|sql <folder>" >&2
  exit 2
  ;;
esac
