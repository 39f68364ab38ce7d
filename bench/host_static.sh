#!/usr/bin/env bash
# Static files, keep-alive: requests/s of the host against nginx serving copies of the same files
# on the same machine, under the same wrk load. Prints figures; never fails on speed.
#
#   bench/host_static.sh [path/to/TovinPlasticFactory]
#
# Settings through the environment: BENCH_DURATION (default 10s), BENCH_CONNECTIONS (32),
# BENCH_THREADS (wrk threads, 1), BENCH_ROUNDS (3), BENCH_FILES ("app.html brand-icon-512.png
# plastic-app.js plastic-charts.js"; "all" for every file the host serves), BENCH_GZIP (1: the
# requests accept gzip, and nginx answers them from gzip -9 copies, gzip_static; 0: plain).
set -euo pipefail

script_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
repo="$(cd "$script_dir/.." && pwd)"
host_exe="${1:-$repo/build/native/host/TovinPlasticFactory}"
duration="${BENCH_DURATION:-10s}"
connections="${BENCH_CONNECTIONS:-32}"
threads="${BENCH_THREADS:-1}"
rounds="${BENCH_ROUNDS:-3}"
gzip="${BENCH_GZIP:-1}"
# The client scripts are built, not kept in assets/: they come from the build beside the host.
client_dir="$(cd "$(dirname "$host_exe")/../client" 2>/dev/null && pwd || true)"
source_of() {
  if [[ -f "$repo/assets/$1" ]]; then echo "$repo/assets/$1"; else echo "$client_dir/$1"; fi
}
if [[ "${BENCH_FILES:-}" == all ]]; then
  BENCH_FILES="$(cd "$repo/assets" && ls -p | grep -v /) $(cd "$client_dir" && ls)"
fi
read -r -a wanted <<<"${BENCH_FILES:-app.html brand-icon-512.png plastic-app.js plastic-charts.js}"
files=()
for f in "${wanted[@]}"; do
  # A file this host's build does not have (plastic-charts.js before it existed) is left out.
  if [[ -f "$(source_of "$f")" ]]; then files+=("$f"); else echo "left out: $f (not in this build)"; fi
done

for tool in wrk nginx curl ss; do
  command -v "$tool" >/dev/null || { echo "missing tool: $tool" >&2; exit 2; }
done
[[ -x "$host_exe" ]] || { echo "host executable not found: $host_exe (pass its path)" >&2; exit 2; }

work="$(mktemp -d "${TMPDIR:-/tmp}/host-static-bench.XXXXXX")"
host_pid=""
nginx_pid=""

stop_pid() {
  local pid="$1"
  [[ -n "$pid" ]] || return 0
  kill "$pid" 2>/dev/null || return 0
  for _ in $(seq 50); do
    kill -0 "$pid" 2>/dev/null || return 0
    sleep 0.1
  done
  kill -KILL "$pid" 2>/dev/null || true
}

cleanup() {
  stop_pid "$host_pid"
  stop_pid "$nginx_pid"  # the master; it ends its own workers
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# A port nobody listens on, from a range the kernel does not hand out to outgoing connections.
used_ports=" "
free_port() {
  local port
  for _ in $(seq 200); do
    port=$((20000 + RANDOM % 12000))
    [[ "$used_ports" == *" $port "* ]] && continue
    if [[ -z "$(ss -Htln "sport = :$port")" ]]; then
      used_ports+="$port "
      echo "$port"
      return 0
    fi
  done
  echo "no free port found" >&2
  return 1
}

host_port="$(free_port)"
nginx_port="$(free_port)"

# The files the host embeds are the ones at the top of assets/; nginx serves copies of them.
mkdir -p "$work/www" "$work/nginx/logs" "$work/nginx/tmp" "$work/localappdata" "$work/bin"
for f in "${files[@]}"; do
  cp "$(source_of "$f")" "$work/www/$f"
  # nginx's own precompressed copies, at gzip's best level, next to each file.
  if [[ "$gzip" == 1 ]]; then gzip -9 -n -k "$work/www/$f"; fi
done
chmod -R a+rX "$work"

# The host opens the browser through xdg-open at start; this one does nothing.
printf '#!/bin/sh\nexit 0\n' >"$work/bin/xdg-open"
chmod +x "$work/bin/xdg-open"

user_line=""
if [[ "$(id -u)" == 0 ]]; then
  # As root nginx would run its workers as "nobody"; keep them under the current user.
  user_line="user $(id -un) $(id -gn);"
fi
cat >"$work/nginx/nginx.conf" <<EOF
$user_line
daemon off;
worker_processes auto;
pid $work/nginx/nginx.pid;
error_log $work/nginx/logs/error.log warn;
events {
  worker_connections 1024;
}
http {
  access_log off;
  types {
    text/html html;
    text/javascript js;
    image/png png;
    image/webp webp;
    image/svg+xml svg;
    image/x-icon ico;
  }
  default_type application/octet-stream;
  sendfile on;
  tcp_nopush on;
  keepalive_timeout 65s;
  # The host never ends a kept-alive connection; without this nginx would after 1000 requests.
  keepalive_requests 1000000;
  client_body_temp_path $work/nginx/tmp/body;
  proxy_temp_path $work/nginx/tmp/proxy;
  fastcgi_temp_path $work/nginx/tmp/fastcgi;
  uwsgi_temp_path $work/nginx/tmp/uwsgi;
  scgi_temp_path $work/nginx/tmp/scgi;
  server {
    listen 127.0.0.1:$nginx_port;
    root $work/www;
    add_header Cache-Control no-cache;
    gzip_static $( [[ "$gzip" == 1 ]] && echo on || echo off );
    gzip_vary on;
  }
}
EOF

# "--run" serves from this process: without it the host hands over to an installed copy of itself,
# which this script would not own.
PLASTIC_FACTORY_PORT="$host_port" LOCALAPPDATA="$work/localappdata" \
  PATH="$work/bin:/usr/bin:/bin" "$host_exe" --run >"$work/host.log" 2>&1 &
host_pid=$!
nginx -p "$work/nginx" -c "$work/nginx/nginx.conf" -e "$work/nginx/logs/error.log" \
  >"$work/nginx/logs/stdout.log" 2>&1 &
nginx_pid=$!

# Waits until the server answers the file with the same bytes as assets/ holds now (the host
# serves the files built into it: a build older than the assets fails here).
wait_ready() {
  local name="$1" port="$2" pid="$3" file="$4"
  for _ in $(seq 100); do
    kill -0 "$pid" 2>/dev/null || { echo "$name exited at start" >&2; return 1; }
    # --compressed: asks for gzip when the run does, and checks the bytes once decoded.
    if curl -sf $([[ "$gzip" == 1 ]] && echo --compressed) -o "$work/check" \
      -H "Host: 127.0.0.1:$port" "http://127.0.0.1:$port/$file" \
      && cmp -s "$work/check" "$work/www/$file"; then
      return 0
    fi
    sleep 0.1
  done
  echo "$name did not serve /$file with the bytes of assets/$file (port $port)" >&2
  return 1
}
for f in "${files[@]}"; do
  wait_ready host "$host_port" "$host_pid" "$f"
  wait_ready nginx "$nginx_port" "$nginx_pid" "$f"
done

# CPU time (user + system, clock ticks) used so far by these processes and all their threads.
cpu_ticks() {
  local total=0 pid f
  for pid in "$@"; do
    f="$(cat "/proc/$pid/stat" 2>/dev/null)" || continue
    f="${f##*) }"  # the fields after the command name, which may hold spaces
    read -r -a fields <<<"$f"
    total=$((total + fields[11] + fields[12]))  # utime and stime
  done
  echo "$total"
}
server_pids() {
  if [[ "$1" == host ]]; then
    echo "$host_pid"
  else
    echo "$nginx_pid $(pgrep -P "$nginx_pid" | tr '\n' ' ')"  # the master and its workers
  fi
}
ticks_per_second="$(getconf CLK_TCK)"
encoding=()
if [[ "$gzip" == 1 ]]; then encoding=(-H "Accept-Encoding: gzip"); fi

# One wrk run; prints "requests/s server-cpu-us-per-request wrk-cpu-percent" ("0 0 0" when any
# request failed, with the reason on stderr). The server's CPU time is its own, all its processes
# and threads. wrk near 100% of a core means the client, not the server, set the pace.
run_wrk() {
  local server="$1" file="$2" length="$3" port="$host_port" out rps requests before after pids
  local TIMEFORMAT='%U %S %R' client_cpu
  [[ "$server" == nginx ]] && port="$nginx_port"
  read -r -a pids <<<"$(server_pids "$server")"
  before="$(cpu_ticks "${pids[@]}")"
  out="$( { time wrk -t"$threads" -c"$connections" -d"$length" -H "Host: 127.0.0.1:$port" \
    "${encoding[@]}" "http://127.0.0.1:$port/$file"; } 2>"$work/wrk.time")"
  after="$(cpu_ticks "${pids[@]}")"
  if grep -qE 'Non-2xx|Socket errors' <<<"$out"; then
    echo "wrk reported failures against $server:" >&2
    echo "$out" >&2
    echo "0 0 0"
    return 0
  fi
  client_cpu="$(awk 'NF == 3 && $3 > 0 { printf "%.0f", ($1 + $2) / $3 * 100 }' "$work/wrk.time")"
  rps="$(awk '/^Requests\/sec:/ {print $2}' <<<"$out")"
  requests="$(awk '/ requests in / {print $1}' <<<"$out")"
  awk -v r="${rps:-0}" -v n="${requests:-0}" -v t=$((after - before)) -v hz="$ticks_per_second" \
    -v c="${client_cpu:-0}" 'BEGIN { printf "%s %.2f %s\n", r, (n > 0) ? t / hz * 1e6 / n : 0, c }'
}

median() {
  printf '%s\n' "$@" | sort -g |
    awk '{ a[NR] = $1 } END { print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2 }'
}

echo "host static bench: $(date -u +%Y-%m-%dT%H:%MZ), $(nproc) cores," \
  "wrk -t$threads -c$connections -d$duration, keep-alive," \
  "$([[ "$gzip" == 1 ]] && echo "Accept-Encoding: gzip" || echo "no Accept-Encoding")"
echo "host:  $host_exe (port $host_port)"
echo "load average at the start: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "nginx: $(nginx -v 2>&1 | sed 's/^nginx version: //')," \
  "worker_processes auto (port $nginx_port)"

# Warm both servers (and the page cache for nginx) before measuring.
for f in "${files[@]}"; do
  run_wrk host "$f" 1s >/dev/null
  run_wrk nginx "$f" 1s >/dev/null
done

declare -A results cpus pairs last
for ((round = 1; round <= rounds; round++)); do
  for f in "${files[@]}"; do
    # Alternate which server goes first, so neither always runs on a warmer or cooler machine.
    if ((round % 2)); then order=(host nginx); else order=(nginx host); fi
    for server in "${order[@]}"; do
      read -r rps cpu client <<<"$(run_wrk "$server" "$f" "$duration")"
      results["$server|$f"]+="$rps "
      cpus["$server|$f"]+="$cpu "
      last["$server"]="$rps"
      printf '  round %d  %-20s %-6s %8.0f req/s %7.1f us CPU/req   (wrk %3d%% CPU)\n' \
        "$round" "$f" "$server" "$rps" "$cpu" "$client"
    done
    # The two runs of a round are back to back, so they share most of the machine's other load.
    pairs["$f"]+="$(awk -v h="${last[host]}" -v n="${last[nginx]}" \
      'BEGIN { if (n > 0) printf "%.3f", h / n; else print 0 }') "
  done
done

echo
printf '%-20s %7s %11s %11s %10s %8s %12s %12s %10s\n' file bytes "host req/s" "nginx req/s" \
  host/nginx paired "host us/req" "nginx us/req" "CPU ratio"
for f in "${files[@]}"; do
  # shellcheck disable=SC2086
  h="$(median ${results["host|$f"]})"
  # shellcheck disable=SC2086
  n="$(median ${results["nginx|$f"]})"
  # shellcheck disable=SC2086
  hc="$(median ${cpus["host|$f"]})"
  # shellcheck disable=SC2086
  nc="$(median ${cpus["nginx|$f"]})"
  # shellcheck disable=SC2086
  paired="$(median ${pairs["$f"]})"
  ratio="$(awk -v h="$h" -v n="$n" 'BEGIN { if (n > 0) printf "%.2f", h / n; else print "n/a" }')"
  cpu_ratio="$(awk -v h="$hc" -v n="$nc" 'BEGIN { if (n > 0) printf "%.2f", h / n; else print "n/a" }')"
  printf '%-20s %7d %11.0f %11.0f %10s %8.2f %12.1f %12.1f %10s\n' "$f" "$(stat -c %s "$work/www/$f")" \
    "$h" "$n" "$ratio" "$paired" "$hc" "$nc" "$cpu_ratio"
done
echo "(medians of $rounds runs each; the goal for host/nginx is >= 1.0. \"paired\" is the median"
echo " of the rounds' own ratios, each from two back-to-back runs. us/req is the server's own CPU"
echo " time per request, all its threads or processes: other load disturbs it less than req/s;"
echo " the goal for the CPU ratio, host us/req over nginx us/req, is <= 1.0)"
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
