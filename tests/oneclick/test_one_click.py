#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""One-click leaving against loopback HTTPS servers of this script's own.

Test authorities and server certificates are made with openssl in a temporary
folder and trusted only through SSL_CERT_FILE and SSL_CERT_DIR. The fixture
sends one request per run and prints its result; the servers record what
arrived: method, path, headers and body, and connections that failed their
handshake.

usage: test_one_click.py path/to/one_click_fixture
"""

import http.server
import json
import os
import shutil
import signal
import socket
import ssl
import subprocess
import sys
import tempfile
import threading
import time
import traceback

OPENSSL = "/usr/bin/openssl"
INSTALL_HINT = "install it with: source scripts/setup.sh && quil_setup"
BODY = b"List-Unsubscribe=One-Click"

# Bounds on waits, all together well below CTest's timeout.
RUN_WAIT = 40          # seconds for one fixture run
IDLE_WAIT = 15.0       # seconds for a server's connections to end
REQUEST_WAIT = 15.0    # seconds for a request to reach a server
HOLD = 30              # seconds a silent handler waits for the client to go


class Check:
    def __init__(self):
        self.failures = []

    def expect(self, condition, message):
        if not condition:
            self.failures.append(message)
            print(f"FAIL: {message}", flush=True)
        return condition


def openssl(*args, cwd):
    result = subprocess.run([OPENSSL, *args], cwd=cwd, capture_output=True, timeout=60)
    if result.returncode != 0:
        raise RuntimeError(f"openssl {' '.join(args)}: {result.stderr.decode(errors='replace')}")
    return result.stdout.decode().strip()


def make_authority(folder, name):
    openssl("req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
            "-keyout", f"{name}.key", "-out", f"{name}.pem", "-days", "2", "-subj", f"/CN=Quillet test {name}",
            "-addext", "basicConstraints=critical,CA:TRUE",
            "-addext", "keyUsage=critical,keyCertSign,cRLSign", cwd=folder)
    return os.path.join(folder, f"{name}.pem")


def make_server_cert(folder, name, authority, alt_names):
    with open(os.path.join(folder, f"{name}.ext"), "w") as f:
        f.write("basicConstraints=CA:FALSE\n"
                "keyUsage=critical,digitalSignature\n"
                "extendedKeyUsage=serverAuth\n"
                f"subjectAltName={alt_names}\n")
    openssl("req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
            "-keyout", f"{name}.key", "-out", f"{name}.csr", "-subj", f"/CN={name}", cwd=folder)
    openssl("x509", "-req", "-in", f"{name}.csr", "-CA", f"{authority}.pem", "-CAkey", f"{authority}.key",
            "-CAcreateserial", "-days", "2", "-extfile", f"{name}.ext", "-out", f"{name}.pem", cwd=folder)
    return os.path.join(folder, f"{name}.pem"), os.path.join(folder, f"{name}.key")


def hashed_folder(folder, authority_pem):
    """A folder as OpenSSL programs want one: the authority under its subject hash."""
    os.makedirs(folder)
    digest = openssl("x509", "-hash", "-noout", "-in", authority_pem, cwd=folder)
    shutil.copy(authority_pem, os.path.join(folder, f"{digest}.0"))
    return folder


class Recorder:
    """What one server saw, guarded by one condition."""

    def __init__(self):
        self.requests = []
        self.handshake_failures = 0
        self.open = 0
        self.changed = threading.Condition()

    def wait_for(self, predicate, timeout):
        deadline = time.monotonic() + timeout
        with self.changed:
            while not predicate():
                remaining = deadline - time.monotonic()
                if remaining <= 0:
                    return False
                self.changed.wait(remaining)
            return True

    def update(self, change):
        with self.changed:
            change()
            self.changed.notify_all()

    def paths(self):
        with self.changed:
            return [r["path"] for r in self.requests]


def wait_for_close(connection):
    """Holds a connection until the client closes it, at most HOLD seconds."""
    connection.settimeout(HOLD)
    try:
        while connection.recv(1024):
            pass
    except (OSError, ssl.SSLError):
        pass


def make_handler(recorder):
    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def setup(self):
            recorder.update(lambda: setattr(recorder, "open", recorder.open + 1))
            self.request.settimeout(HOLD)
            try:
                self.request.do_handshake()
            except (OSError, ssl.SSLError):
                recorder.update(lambda: setattr(recorder, "handshake_failures", recorder.handshake_failures + 1))
                self.handshake_ok = False
                super().setup()
                return
            self.handshake_ok = True
            super().setup()

        def handle(self):
            if self.handshake_ok:
                try:
                    super().handle()
                except (OSError, ssl.SSLError):
                    pass

        def finish(self):
            try:
                super().finish()
            except (OSError, ssl.SSLError):
                pass
            recorder.update(lambda: setattr(recorder, "open", recorder.open - 1))

        def answer(self, status, headers=(), body=b""):
            self.send_response(status)
            for name, value in headers:
                self.send_header(name, value)
            self.send_header("Content-Length", str(len(body)))
            self.send_header("Connection", "close")
            self.end_headers()
            self.wfile.write(body)
            self.wfile.flush()

        def record_and_answer(self):
            length = int(self.headers.get("Content-Length") or 0)
            body = self.rfile.read(length) if length > 0 else b""
            request = {
                "method": self.command,
                "path": self.path,
                "headers": {k.lower(): v for k, v in self.headers.items()},
                "body": body,
            }
            recorder.update(lambda: recorder.requests.append(request))
            self.close_connection = True
            path = self.path.split("?")[0]
            port = self.server.server_address[1]
            if path == "/fail":
                self.answer(500, body=b"broken")
            elif path == "/moved":
                self.answer(302, [("Location", f"https://127.0.0.1:{port}/target")])
            elif path == "/auth":
                self.answer(401, [("WWW-Authenticate", 'Basic realm="lists"')])
            elif path == "/hang":
                wait_for_close(self.connection)
            elif path == "/slow-body":
                # The status and headers, then a body that never comes.
                self.send_response(200)
                self.send_header("Content-Length", "100000")
                self.end_headers()
                self.wfile.flush()
                wait_for_close(self.connection)
            else:
                self.answer(200, [("Set-Cookie", "session=abc; Path=/"), ("Content-Type", "text/plain")], b"ok")

        do_GET = record_and_answer
        do_POST = record_and_answer
        do_PUT = record_and_answer

        def log_message(self, format, *args):
            pass

    return Handler


class TlsServer:
    def __init__(self, cert, key):
        self.recorder = Recorder()
        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), make_handler(self.recorder))
        self.server.daemon_threads = True
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(cert, key)
        # The handshake runs in the connection's thread, so a silent client
        # cannot hold up the others.
        self.server.socket = context.wrap_socket(self.server.socket, server_side=True,
                                                 do_handshake_on_connect=False)
        self.port = self.server.server_address[1]
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def url(self, path):
        return f"https://127.0.0.1:{self.port}{path}"

    def idle(self):
        return self.recorder.wait_for(lambda: self.recorder.open == 0, IDLE_WAIT)

    def stop(self):
        self.server.shutdown()
        self.server.server_close()
        self.thread.join(timeout=10)


class SilentListener:
    """A listening socket that never accepts: the kernel completes connections
    into its backlog, where connections() counts them afterwards."""

    def __init__(self):
        self.socket = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.socket.bind(("127.0.0.1", 0))
        self.socket.listen(8)
        self.port = self.socket.getsockname()[1]

    def connections(self):
        self.socket.setblocking(False)
        count = 0
        while True:
            try:
                connection, _ = self.socket.accept()
            except BlockingIOError:
                return count
            connection.close()
            count += 1

    def close(self):
        self.socket.close()


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Fixture:
    def __init__(self, path):
        self.path = path
        base = {k: v for k, v in os.environ.items()
                if k not in ("SSL_CERT_FILE", "SSL_CERT_DIR") and not k.lower().endswith("_proxy")}
        self.base = base

    def env(self, cert_file=None, cert_dir=None):
        env = dict(self.base)
        if cert_file:
            env["SSL_CERT_FILE"] = cert_file
        if cert_dir:
            env["SSL_CERT_DIR"] = cert_dir
        return env

    def run(self, uri, *options, cert_file=None, cert_dir=None):
        """The result as a dict and the seconds the run took."""
        began = time.monotonic()
        result = subprocess.run([self.path, *options, uri], env=self.env(cert_file, cert_dir),
                                capture_output=True, timeout=RUN_WAIT)
        elapsed = time.monotonic() - began
        return self.parse(result.returncode, result.stdout, result.stderr), elapsed

    @staticmethod
    def parse(returncode, stdout, stderr):
        if returncode != 0:
            raise RuntimeError(f"the fixture exited with {returncode}: {stderr.decode(errors='replace')}")
        return json.loads(stdout.decode("utf-8"))


def check_one_click_post(fixture, server, authority, check):
    path = "/unsubscribe/abc?u=1%2B2&list=x"
    result, _ = fixture.run(server.url(path), cert_file=authority)
    server.idle()
    label = "a 200 answer"
    check.expect(result["outcome"] == "accepted" and result["ok"] and result["status"] == 200,
                 f"{label}: result {result!r}, expected accepted, ok, 200")
    check.expect(result["host"] == "127.0.0.1", f"{label}: host {result['host']!r}")
    check.expect(result["message"] == "配信停止を受け付けました。", f"{label}: message {result['message']!r}")
    requests = [r for r in server.recorder.requests if r["path"] == path]
    if not check.expect(len(requests) == 1, f"{label}: {len(requests)} requests for {path}, expected 1 "
                                            f"(seen: {server.recorder.paths()})"):
        return
    request = requests[0]
    check.expect(request["method"] == "POST", f"{label}: method {request['method']!r}, expected POST")
    check.expect(request["body"] == BODY, f"{label}: body {request['body']!r}, expected {BODY!r}")
    kind = request["headers"].get("content-type")
    check.expect(kind == "application/x-www-form-urlencoded",
                 f"{label}: content type {kind!r}, expected application/x-www-form-urlencoded")
    for header in ("cookie", "authorization", "referer"):
        check.expect(header not in request["headers"],
                     f"{label}: the request carries {header}: {request['headers'].get(header)!r}")
    agent = request["headers"].get("user-agent")
    check.expect(agent == "Quillet/4.00", f"{label}: User-Agent {agent!r}, expected 'Quillet/4.00'")


def check_failures(fixture, server, authority, check):
    result, _ = fixture.run(server.url("/fail"), cert_file=authority)
    server.idle()
    check.expect(result["outcome"] == "status" and not result["ok"] and result["status"] == 500,
                 f"a 500 answer: result {result!r}, expected status 500, not ok")
    check.expect("500" in result["message"], f"a 500 answer: message {result['message']!r} does not name 500")

    result, _ = fixture.run(server.url("/moved"), cert_file=authority)
    server.idle()
    target = server.url("/target")
    check.expect(result["outcome"] == "redirect" and not result["ok"] and result["status"] == 302,
                 f"a redirect: result {result!r}, expected redirect 302, not ok")
    check.expect(target in result["message"], f"a redirect: message {result['message']!r} does not name {target}")
    check.expect("/target" not in server.recorder.paths(),
                 f"a redirect: its target was requested (seen: {server.recorder.paths()})")

    # Credentials in the address must not answer the challenge.
    before = len(server.recorder.requests)
    uri = f"https://reader:secret@127.0.0.1:{server.port}/auth"
    result, _ = fixture.run(uri, cert_file=authority)
    server.idle()
    check.expect(result["outcome"] == "status" and result["status"] == 401,
                 f"a 401 challenge: result {result!r}, expected status 401")
    seen = server.recorder.requests[before:]
    check.expect(len(seen) == 1, f"a 401 challenge: {len(seen)} requests, expected 1")
    check.expect(all("authorization" not in r["headers"] for r in seen),
                 "a 401 challenge: a request carried Authorization")


def check_bounds(fixture, server, authority, check):
    # The answer is its status line: a body that never ends does not matter.
    result, elapsed = fixture.run(server.url("/slow-body"), "--timeout-ms", "20000", cert_file=authority)
    server.idle()
    check.expect(result["outcome"] == "accepted" and elapsed < 10,
                 f"headers without their body: result {result!r} after {elapsed:.1f} s, expected accepted at once")

    result, elapsed = fixture.run(server.url("/hang"), "--timeout-ms", "1000", cert_file=authority)
    server.idle()
    check.expect(result["outcome"] == "timed-out" and not result["ok"],
                 f"a server that never answers: result {result!r}, expected timed-out")
    check.expect(0.9 <= elapsed < 7, f"a server that never answers: ended after {elapsed:.1f} s with a 1 s bound")
    check.expect(result["message"] == "1 秒待っても応答がありませんでした。",
                 f"a server that never answers: message {result['message']!r}")
    check.expect(any(r["path"] == "/hang" for r in server.recorder.requests),
                 "a server that never answers: the request never reached it")

    # A listener that takes the connection but never begins TLS.
    silent = SilentListener()
    try:
        result, elapsed = fixture.run(f"https://127.0.0.1:{silent.port}/x", "--timeout-ms", "1000",
                                      cert_file=authority)
        check.expect(result["outcome"] == "timed-out" and 0.9 <= elapsed < 7,
                     f"a silent handshake: result {result!r} after {elapsed:.1f} s, expected timed-out near 1 s")
        check.expect(silent.connections() == 1, "a silent handshake: the listener saw no connection")
    finally:
        silent.close()

    result, elapsed = fixture.run(f"https://127.0.0.1:{free_port()}/x", cert_file=authority)
    check.expect(result["outcome"] == "refused" and not result["ok"] and elapsed < 10,
                 f"a closed port: result {result!r} after {elapsed:.1f} s, expected refused")


def check_cancel(fixture, server, authority, check):
    began = time.monotonic()
    process = subprocess.Popen([fixture.path, "--cancel-on-input", "--timeout-ms", "30000", server.url("/hang?c")],
                               env=fixture.env(cert_file=authority), stdin=subprocess.PIPE,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    try:
        arrived = server.recorder.wait_for(
            lambda: any(r["path"] == "/hang?c" for r in server.recorder.requests), REQUEST_WAIT)
        check.expect(arrived, f"cancel: the request did not reach the server within {REQUEST_WAIT} s")
        process.stdin.write(b"cancel\n")
        process.stdin.flush()
        stdout, stderr = process.communicate(timeout=RUN_WAIT)
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()
    elapsed = time.monotonic() - began
    server.idle()
    result = Fixture.parse(process.returncode, stdout, stderr)
    check.expect(result["outcome"] == "cancelled" and result["message"] == "取り消しました。",
                 f"cancel: result {result!r}, expected cancelled")
    check.expect(elapsed < 20, f"cancel: ended after {elapsed:.1f} s with a 30 s bound")


def check_trust(fixture, main, authority, others, check):
    # Trusted by no one: the handshake fails and no request arrives.
    untrusted = others["untrusted"]
    result, _ = fixture.run(untrusted.url("/ok"))
    untrusted.idle()
    check.expect(result["outcome"] == "certificate" and not result["ok"] and "証明書" in result["message"],
                 f"an unknown authority: result {result!r}, expected a certificate failure")
    check.expect(untrusted.recorder.handshake_failures >= 1,
                 "an unknown authority: the server saw no failed handshake")
    check.expect(not untrusted.recorder.requests,
                 f"an unknown authority: the server received {untrusted.recorder.paths()}")

    # A trusted authority, but a certificate for another name.
    elsewhere = others["elsewhere"]
    result, _ = fixture.run(elsewhere.url("/ok"), cert_file=authority)
    elsewhere.idle()
    check.expect(result["outcome"] == "certificate" and "証明書" in result["message"],
                 f"a certificate for another name: result {result!r}, expected a certificate failure")
    check.expect(not elsewhere.recorder.requests,
                 f"a certificate for another name: the server received {elsewhere.recorder.paths()}")

    # An authority trusted through a hashed folder alone, then both ways at once.
    folder = others["folder"]
    result, _ = fixture.run(folder.url("/dir"), cert_dir=others["folder_dir"])
    folder.idle()
    check.expect(result["outcome"] == "accepted", f"SSL_CERT_DIR alone: result {result!r}, expected accepted")
    for server, label in ((main, "the SSL_CERT_FILE authority"), (folder, "the SSL_CERT_DIR authority")):
        result, _ = fixture.run(server.url("/both"), cert_file=authority, cert_dir=others["folder_dir"])
        server.idle()
        check.expect(result["outcome"] == "accepted",
                     f"SSL_CERT_FILE and SSL_CERT_DIR together, {label}: result {result!r}, expected accepted")


def check_not_sent(fixture, authority, check):
    silent = SilentListener()
    try:
        uri = f"http://127.0.0.1:{silent.port}/unsubscribe"
        result, _ = fixture.run(uri, cert_file=authority)
        check.expect(result["outcome"] == "not-allowed" and not result["ok"],
                     f"an http: address: result {result!r}, expected not-allowed")
        check.expect(silent.connections() == 0, "an http: address: a connection was made")

        uri = f"https://127.0.0.1:{silent.port}/unsubscribe?id=7"
        result = subprocess.run([fixture.path, "--describe", uri], env=fixture.env(cert_file=authority),
                                capture_output=True, timeout=RUN_WAIT)
        text = result.stdout.decode("utf-8")
        lines = text.strip().split("\n")
        check.expect(result.returncode == 0 and lines[0] == f"POST {uri}" and lines[-1] == BODY.decode()
                     and "Content-Type: application/x-www-form-urlencoded" in lines,
                     f"a dry run: printed {text!r}")
        check.expect(silent.connections() == 0, "a dry run: a connection was made")
    finally:
        silent.close()


def list_mail(list_id, unsubscribe, one_click, date="Mon, 02 Nov 2026 09:00:00 +0900"):
    """A newsletter whose headers offer the ways to leave it; the receiving
    server's verdict on a signature that covers both list headers on top."""
    lines = [
        "Authentication-Results: mx.example.jp; dkim=pass header.d=news.example",
        "DKIM-Signature: v=1; a=rsa-sha256; d=news.example; s=s1; "
        "h=from:to:subject:list-unsubscribe:list-unsubscribe-post; b=AAAA",
        "From: News <editor@news.example>",
        "To: reader@example.jp",
        "Subject: weekly",
        f"Date: {date}",
        f"List-Id: News <{list_id}>",
        "List-Unsubscribe: " + ", ".join(f"<{u}>" for u in unsubscribe),
    ]
    if one_click:
        lines.append("List-Unsubscribe-Post: List-Unsubscribe=One-Click")
    lines += ["MIME-Version: 1.0", "Content-Type: text/plain; charset=us-ascii", "", "hello", ""]
    return "\n".join(lines).encode()


def check_command_line(cli, main, authority, work, check):
    """quillet-cli unsubscribe over a register read from mail, against the server."""
    home = os.path.join(work, "cli")
    os.makedirs(home)
    env = {k: v for k, v in os.environ.items() if not k.startswith("SSL_") and not k.lower().endswith("_proxy")}
    env.update(XDG_DATA_HOME=os.path.join(home, "data"), XDG_CONFIG_HOME=os.path.join(home, "config"),
               LANG="C.UTF-8", SSL_CERT_FILE=authority)
    for k in ("LC_ALL", "LC_MESSAGES", "LANGUAGE"):
        env.pop(k, None)

    def cli_run(*args, stdin=b""):
        return subprocess.run([cli, *args], input=stdin, cwd=home, env=env, capture_output=True, timeout=60)

    def records():
        return json.loads(cli_run("list", "--format", "json").stdout.decode())

    for list_id, uris, one_click in [
        ("leave.news.example", [main.url("/unsubscribe/cli?u=7"), "mailto:leave@news.example"], True),
        ("fail.news.example", [main.url("/fail")], True),
        ("page.news.example", ["https://news.example/leave", "mailto:leave@news.example"], False),
    ]:
        r = cli_run("import-mail", stdin=list_mail(list_id, uris, one_click))
        check.expect(r.returncode == 0, f"import-mail: {r.stderr.decode(errors='replace')}")

    before = len(main.recorder.requests)
    r = cli_run("unsubscribe", "--list-id", "leave.news.example", "--dry-run")
    check.expect(r.returncode == 0 and b"List-Unsubscribe=One-Click" in r.stdout, f"dry run: {r}")
    check.expect(len(main.recorder.requests) == before, "a dry run sends nothing")

    r = cli_run("unsubscribe", "--list-id", "leave.news.example")
    check.expect(r.returncode == 0, f"unsubscribe: {r.returncode} {r.stderr.decode(errors='replace')}")
    sent = main.recorder.requests[before:] if len(main.recorder.requests) > before else []
    check.expect(len(sent) == 1 and sent[0]["method"] == "POST" and sent[0]["path"] == "/unsubscribe/cli?u=7"
                 and sent[0]["body"] == b"List-Unsubscribe=One-Click", f"the POST the command sent: {sent}")
    rows = {row["unsubscribe"]["list_id"]: row for row in records()}
    check.expect(rows["leave.news.example"]["削除状態"] == "解除", "the record is left")
    check.expect(rows["leave.news.example"]["unsubscribe"]["left"] is not None, "the leaving is recorded")

    r = cli_run("unsubscribe", "--list-id", "fail.news.example")
    check.expect(r.returncode == 1 and "500" in r.stderr.decode(), f"a failed POST: {r}")
    check.expect(records()[1]["削除状態"] == "購読中", "a failed POST leaves the state")

    r = cli_run("unsubscribe", "--name", "News", "--dry-run")
    check.expect(r.returncode == 0, "--name finds the first list of that name")
    r = cli_run("unsubscribe", "--list-id", "page.news.example")
    check.expect(r.returncode == 3 and b"https://news.example/leave" in r.stdout, f"no one-click: {r}")
    check.expect(records()[2]["削除状態"] == "購読中", "without one-click the state stays")
    r = cli_run("unsubscribe", "--list-id", "nosuch.example")
    check.expect(r.returncode == 1, f"no such list: {r}")


def run(fixture, work, check, cli=None):
    certs = os.path.join(work, "certs")
    os.makedirs(certs)
    trusted = make_authority(certs, "trusted")
    make_authority(certs, "folder-ca")
    make_authority(certs, "stranger")
    local = "IP:127.0.0.1,DNS:localhost"
    servers = {}
    try:
        servers["main"] = TlsServer(*make_server_cert(certs, "main", "trusted", local))
        servers["untrusted"] = TlsServer(*make_server_cert(certs, "untrusted", "stranger", local))
        servers["elsewhere"] = TlsServer(*make_server_cert(certs, "elsewhere", "trusted", "DNS:elsewhere.invalid"))
        servers["folder"] = TlsServer(*make_server_cert(certs, "folder", "folder-ca", local))
        folder_dir = hashed_folder(os.path.join(work, "cert-dir"), os.path.join(certs, "folder-ca.pem"))
        main = servers["main"]
        others = dict(servers, folder_dir=folder_dir)

        check_one_click_post(fixture, main, trusted, check)
        check_failures(fixture, main, trusted, check)
        check_bounds(fixture, main, trusted, check)
        check_cancel(fixture, main, trusted, check)
        check_trust(fixture, main, trusted, others, check)
        check_not_sent(fixture, trusted, check)
        if cli:
            check_command_line(cli, main, os.path.join(certs, "trusted.pem"), work, check)
    except Exception as error:
        check.expect(False, f"unexpected {type(error).__name__}: {error}\n{traceback.format_exc()}")
    finally:
        for server in servers.values():
            server.stop()
        if check.failures:
            for name, server in servers.items():
                print(f"requests seen by {name}: {server.recorder.paths()}, "
                      f"failed handshakes: {server.recorder.handshake_failures}")


def main():
    if len(sys.argv) not in (2, 3):
        print(__doc__.strip().splitlines()[-1])
        return 2
    fixture = os.path.abspath(sys.argv[1])
    cli = os.path.abspath(sys.argv[2]) if len(sys.argv) == 3 else None
    if not os.access(OPENSSL, os.X_OK):
        print(f"FAIL: {OPENSSL} is missing; {INSTALL_HINT}")
        return 1
    if not os.access(fixture, os.X_OK):
        print(f"FAIL: {fixture} is not an executable")
        return 1

    signal.signal(signal.SIGTERM, lambda signum, frame: sys.exit(f"FAIL: stopped by signal {signum}"))
    check = Check()
    began = time.monotonic()
    work = tempfile.mkdtemp(prefix="quil-oneclick-")
    try:
        run(Fixture(fixture), work, check, cli)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    elapsed = time.monotonic() - began
    if check.failures:
        print(f"{len(check.failures)} check(s) failed ({elapsed:.1f} s)")
        return 1
    print(f"one-click leaving: all checks passed ({elapsed:.1f} s)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
