#!/usr/bin/env bash
# Starts nginx with TLS on four free loopback ports for the Windows smoke test: a good
# certificate, an expired one, one for another name and one that names localhost only in its
# common name, all from a CA made here with openssl.
# Everything goes into DIR (keys included; the build tree, never the sources).
#
#   tests/windows/tls-servers.sh DIR     writes "PID GOOD EXPIRED OTHER CNONLY" to DIR/servers
set -euo pipefail
dir=$1
rm -rf "$dir" && mkdir -p "$dir/www" "$dir/logs"
cd "$dir"

ssl() { openssl "$@" >>openssl.log 2>&1; }
ssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 -subj "/CN=Quorv Test CA" \
  -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign
leaf() {  # name, subjectAltName (none when empty), days, common name
  printf 'basicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' >"$1.ext"
  [ -z "$2" ] || printf 'subjectAltName=%s\n' "$2" >>"$1.ext"
  ssl req -newkey rsa:2048 -nodes -keyout "$1.key" -out "$1.csr" -subj "/CN=${4:-$1}"
  ssl x509 -req -in "$1.csr" -CA ca.pem -CAkey ca.key -CAcreateserial -days "$3" \
    -extfile "$1.ext" -out "$1.pem"
}
leaf good DNS:localhost,IP:127.0.0.1 2
leaf expired DNS:localhost,IP:127.0.0.1 -1
leaf othername DNS:other.invalid 2
leaf cnonly "" 2 localhost

cat >www/feed.xml <<'FEED'
<?xml version="1.0" encoding="ISO-8859-1"?>
<rss version="2.0">
  <channel>
    <title>Wine TLS Channel</title>
    <link>https://localhost/</link>
    <description>Served over TLS to the engine under Wine</description>
    <item><title>Secured first</title></item>
    <item><title>Secured second</title></item>
  </channel>
</rss>
FEED

ports=($(python3 -c '
import socket
socks = [socket.socket() for _ in range(4)]
for s in socks: s.bind(("127.0.0.1", 0))
print(" ".join(str(s.getsockname()[1]) for s in socks))'))
server() {  # port, certificate
  echo "  server { listen 127.0.0.1:$1 ssl; root $dir/www;"
  echo "    ssl_certificate $dir/$2.pem; ssl_certificate_key $dir/$2.key; }"
}
{
  echo "daemon off; master_process off; pid $dir/nginx.pid; error_log $dir/logs/error.log;"
  echo "events { worker_connections 64; }"
  echo "http { access_log $dir/logs/access.log;"
  for temp in client_body proxy fastcgi uwsgi scgi; do echo "  ${temp}_temp_path $dir/$temp;"; done
  server "${ports[0]}" good
  server "${ports[1]}" expired
  server "${ports[2]}" othername
  server "${ports[3]}" cnonly
  echo "}"
} >nginx.conf
chmod -R a+rX "$dir"
nginx -p "$dir" -e "$dir/logs/error.log" -c "$dir/nginx.conf" >"$dir/logs/nginx.out" 2>&1 &
pid=$!
for _ in $(seq 100); do
  if (exec 3<>"/dev/tcp/127.0.0.1/${ports[3]}") 2>/dev/null; then
    echo "$pid ${ports[*]}" >"$dir/servers"
    exit 0
  fi
  kill -0 $pid 2>/dev/null || break
  sleep 0.05
done
cat "$dir/logs/error.log" "$dir/logs/nginx.out" >&2 || true
kill $pid 2>/dev/null || true
exit 1
