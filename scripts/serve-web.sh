#!/usr/bin/env bash
# Serves a built site on 127.0.0.1 until Ctrl+C: scripts/serve-web.sh OUT [PORT]
# (port 8080 by default), with the headers that let the page share memory
# with its worker (cross-origin isolation: COOP and COEP).
set -euo pipefail
if [ $# -lt 1 ] || [ $# -gt 2 ]; then
  echo "usage: $0 OUT [PORT]" >&2
  exit 2
fi
site=$1
port=${2:-8080}
[ -f "$site/index.html" ] || { echo "$0: $site holds no site (scripts/build-web.sh $site first)" >&2; exit 2; }
case $port in
  ''|*[!0-9]*) echo "$0: the port must be a number: $port" >&2; exit 2 ;;
esac
exec python3 - "$site" "$port" <<'PY'
import functools, http.server, sys

site, port = sys.argv[1], int(sys.argv[2])

class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      '.wasm': 'application/wasm', '.js': 'text/javascript', '.mod': 'application/octet-stream'}

    def end_headers(self):
        self.send_header('Cross-Origin-Opener-Policy', 'same-origin')
        self.send_header('Cross-Origin-Embedder-Policy', 'require-corp')
        self.send_header('Cache-Control', 'no-cache')
        super().end_headers()

    def log_message(self, format, *args):
        pass

server = http.server.ThreadingHTTPServer(('127.0.0.1', port), functools.partial(Handler, directory=site))
print(f'serving {site} at http://127.0.0.1:{port}/ (Ctrl+C ends)', flush=True)
try:
    server.serve_forever()
except KeyboardInterrupt:
    pass
PY
