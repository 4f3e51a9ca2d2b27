# Sourced by the benchmark scripts: nginx serving a folder on a free 127.0.0.1 port.
#
#   start_nginx WORK_DIR          serves WORK_DIR/www; sets nginx_port and nginx_pid
#   stop_nginx
# With NGINX_TLS_CERT and NGINX_TLS_KEY (PEM files) set, it serves over TLS.

nginx_pid=
nginx_port=

start_nginx() {
  local work=$1 nginx
  nginx=$(command -v nginx || true)
  [ -z "$nginx" ] && [ -x /usr/sbin/nginx ] && nginx=/usr/sbin/nginx
  if [ -z "$nginx" ]; then
    echo "bench: nginx is needed" >&2
    return 1
  fi
  # A port nobody listens on now, below the range the kernel hands out to outgoing connections:
  # a benchmark leaves thousands of those behind in their closing wait, and one of them can hold
  # a port chosen inside that range. nginx fails to start if another takes it meanwhile.
  local used low
  used=$(ss -Htln 2>/dev/null | awk '{ print $4 }')
  low=$(awk '{ print $1 }' /proc/sys/net/ipv4/ip_local_port_range 2>/dev/null || echo 32768)
  [ "$low" -gt 12000 ] 2>/dev/null || low=32768
  for _ in $(seq 100); do
    nginx_port=$((10000 + RANDOM % (low - 10000)))
    grep -q ":$nginx_port\$" <<<"$used" || break
  done
  mkdir -p "$work/tmp"
  cat > "$work/nginx.conf" <<CONF
daemon off;
master_process off;
pid $work/nginx.pid;
error_log $work/error.log;
events { worker_connections 64; }
http {
  access_log off;
  sendfile on;
  client_body_temp_path $work/tmp/body;
  proxy_temp_path $work/tmp/proxy;
  fastcgi_temp_path $work/tmp/fastcgi;
  uwsgi_temp_path $work/tmp/uwsgi;
  scgi_temp_path $work/tmp/scgi;
  server {
    listen 127.0.0.1:$nginx_port${NGINX_TLS_CERT:+ ssl};
    root $work/www;
    ${NGINX_TLS_CERT:+ssl_certificate $NGINX_TLS_CERT; ssl_certificate_key $NGINX_TLS_KEY;}
  }
}
CONF
  "$nginx" -c "$work/nginx.conf" -p "$work" &
  nginx_pid=$!
  for _ in $(seq 100); do
    (exec 3<>"/dev/tcp/127.0.0.1/$nginx_port") 2>/dev/null && return 0
    sleep 0.05
  done
  echo "bench: nginx did not start on port $nginx_port" >&2
  cat "$work/error.log" >&2 2>/dev/null
  return 1
}

stop_nginx() {
  if [ -n "$nginx_pid" ]; then
    kill "$nginx_pid" 2>/dev/null || true
    wait "$nginx_pid" 2>/dev/null || true
  fi
  nginx_pid=
}
