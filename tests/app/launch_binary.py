#!/usr/bin/env python3
"""Drives the real Orvanel binary on its own X server, as the suite's launchers start it.

usage: launch_binary.py ORVANEL SERVER_INI SCHEMA_SQL LSAN_SUPPRESSIONS

A database of its own on the private test server; Admin.ini and Orvanel.ini in a temporary
directory (ORVANEL_CONFIG_DIR); Xvfb on a display it picks itself; xdotool to read window names
and press keys. An accepted launch shows the editor under exactly its caption and ends with exit
code 0 on Alt+F (Fechar); a refused launch shows only the "ERRO" box and ends with exit code 0 on
Return. Exits 77 (skipped) when Xvfb or xdotool is not installed.
"""

import configparser
import os
import random
import resource
import secrets
import shutil
import socket
import subprocess
import sys
import tempfile
import time

SKIP = 77
TOKEN = "QvLaunch021"
COMPANY = "Padaria São João"
CAPTION_START = "Atualizado 10-08-2021 - 19:30  - Nome do Usuario : "
START_DEADLINE = 60.0  # seconds; the sanitized binary starts slowly on a busy machine
EXIT_DEADLINE = 30.0
POLL = 0.1


class Failure(Exception):
    pass


def wait_for(what, condition, deadline):
    end = time.monotonic() + deadline
    while True:
        result = condition()
        if result:
            return result
        if time.monotonic() > end:
            raise Failure(f"timed out after {deadline:.0f} s waiting for {what}")
        time.sleep(POLL)


class Database:
    """A database of its own on the test server, through the mariadb client."""

    def __init__(self, server_ini, workdir):
        facts = configparser.ConfigParser(interpolation=None)
        if not facts.read(server_ini):
            raise Failure(f"cannot read {server_ini}")
        self.server = facts["server"]
        self.name = "orvapp_" + secrets.token_hex(6)
        self.defaults = os.path.join(workdir, "client.cnf")
        fd = os.open(self.defaults, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o600)
        with os.fdopen(fd, "w") as cnf:
            cnf.write("[client]\nprotocol=tcp\ndefault-character-set=latin1\n")
            for key in ("host", "port", "user", "password"):
                cnf.write(f"{key}={self.server[key]}\n")
        self.sql(f"CREATE DATABASE {self.name} CHARACTER SET latin1", database=None)

    def sql(self, statements, database="", data=None):
        database = self.name if database == "" else database
        command = ["mariadb", f"--defaults-file={self.defaults}", "--batch"]
        if database:
            command.append(database)
        payload = data if data is not None else statements.encode("latin-1")
        done = subprocess.run(command, input=payload, capture_output=True, timeout=60)
        if done.returncode != 0:
            raise Failure(f"mariadb: {done.stderr.decode(errors='replace').strip()}")

    def drop(self):
        self.sql(f"DROP DATABASE IF EXISTS {self.name}", database=None)


class XServer:
    """Xvfb on a display of its own: a number far above the ones people and xvfb-run pick,
    held only once the server owns its lock file and its socket answers; when another server
    took the number meanwhile, another number."""

    def __init__(self):
        end = time.monotonic() + START_DEADLINE
        while True:
            number = random.randrange(1000, 30000)
            if any(os.path.lexists(path) for path in XServer.paths(number)):
                continue
            self.process = subprocess.Popen(
                ["Xvfb", f":{number}", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            if self.owns(number, end):
                self.display = f":{number}"
                return
            self.stop()
            if time.monotonic() > end:
                raise Failure("Xvfb found no display of its own")

    @staticmethod
    def paths(number):
        return (f"/tmp/.X{number}-lock", f"/tmp/.X11-unix/X{number}")

    def owns(self, number, end):
        """True once this Xvfb holds the display's lock and takes connections on its socket;
        false when it ended (another server holds the number)."""
        lock, path = XServer.paths(number)
        while time.monotonic() < end and self.process.poll() is None:
            try:
                with open(lock, encoding="ascii") as holder:
                    held = int(holder.read().strip() or 0) == self.process.pid
                with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as probe:
                    probe.connect(path)
                if held:
                    return True
            except (OSError, ValueError):
                pass
            time.sleep(POLL)
        return False

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


def allow_core_files():
    """In the child before exec: core files as large as the hard limit allows."""
    _, hard = resource.getrlimit(resource.RLIMIT_CORE)
    resource.setrlimit(resource.RLIMIT_CORE, (hard, hard))


def core_file_limits(pid):
    """The soft and hard limit of core files of a running process, from /proc."""
    with open(f"/proc/{pid}/limits", encoding="ascii") as limits:
        for line in limits:
            if line.startswith("Max core file size"):
                return tuple(line[len("Max core file size"):].split()[:2])
    raise Failure(f"no core file limit in /proc/{pid}/limits")


class Program:
    """One run of the binary with the arguments a launcher would pass."""

    def __init__(self, binary, arguments, environment, workdir, label):
        self.label = label
        self.stderr_path = os.path.join(workdir, f"{label}.stderr")
        self.environment = environment
        with open(self.stderr_path, "wb") as stderr:
            self.process = subprocess.Popen([binary, *arguments], env=environment,
                                            stdout=subprocess.DEVNULL, stderr=stderr,
                                            preexec_fn=allow_core_files)
        self.names_seen = set()

    def xdotool(self, *arguments):
        done = subprocess.run(["xdotool", *arguments], env=self.environment,
                              capture_output=True, timeout=30)
        return done.returncode, done.stdout.decode("utf-8", errors="replace")

    def visible_windows(self):
        """Visible windows of the process, id -> name; also remembers every name seen."""
        code, out = self.xdotool("search", "--onlyvisible", "--pid", str(self.process.pid))
        windows = {}
        if code == 0:
            for window in out.split():
                name_code, name = self.xdotool("getwindowname", window)
                if name_code == 0:
                    windows[window] = name.rstrip("\n")
        self.names_seen.update(windows.values())
        return windows

    def window_named(self, wanted):
        if self.process.poll() is not None:
            raise Failure(f"{self.label}: ended early with exit code {self.process.returncode}"
                          f"\n{self.stderr()}")
        return next((w for w, name in self.visible_windows().items() if wanted(name)), None)

    def press(self, window, keys):
        # No window manager: give the window the focus, then type as a keyboard would.
        self.xdotool("windowfocus", "--sync", window)
        code, _ = self.xdotool("key", "--clearmodifiers", keys)
        if code != 0:
            raise Failure(f"{self.label}: xdotool key {keys} failed")

    def wait_exit(self):
        end = time.monotonic() + EXIT_DEADLINE
        while self.process.poll() is None:
            self.visible_windows()
            if time.monotonic() > end:
                self.process.kill()
                self.process.wait()
                raise Failure(f"{self.label}: still running {EXIT_DEADLINE:.0f} s after the "
                              f"key; windows seen: {sorted(self.names_seen)}")
            time.sleep(POLL)
        return self.process.returncode

    def stderr(self):
        with open(self.stderr_path, encoding="utf-8", errors="replace") as text:
            return text.read()

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()


def check(condition, message):
    if not condition:
        raise Failure(message)


def check_clean_end(program, code):
    check(code == 0, f"{program.label}: exit code {code}\n{program.stderr()}")
    for sign in ("ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:"):
        check(sign not in program.stderr(), f"{program.label}: {sign}\n{program.stderr()}")
    # The default error box carries the application's title.
    check("Orvanel" not in program.names_seen,
          f"{program.label}: an error box was shown; windows seen: {sorted(program.names_seen)}")


def accepted_launch(binary, environment, workdir):
    operator = "Operador Teste"
    # Qt must not take the arguments after the operator as its own options.
    program = Program(binary, [TOKEN, operator, "-platform", "bogus", "-reverse"], environment,
                      workdir, "accepted")
    try:
        window = wait_for("the editor", lambda: program.window_named(
            lambda name: name.startswith("Atualizado")), START_DEADLINE)
        caption = program.visible_windows()[window]
        expected = CAPTION_START + operator + " - " + COMPANY
        check(caption == expected, f"accepted: window name {caption!r}, expected {expected!r}")
        # Started allowed to write core files, the program has forbidden them to itself.
        if resource.getrlimit(resource.RLIMIT_CORE)[1] != 0:
            limits = core_file_limits(program.process.pid)
            check(limits == ("0", "0"), f"accepted: core file limits {limits} after start-up")
            print("accepted launch: no core file after start-up (limits 0 0)")
        program.press(window, "alt+f")
        check_clean_end(program, program.wait_exit())
        # Started without a login session's runtime directory, Qt's notice of its own choice is
        # nothing the operator can act on.
        check("XDG_RUNTIME_DIR" not in program.stderr(),
              f"accepted: a notice was printed\n{program.stderr()}")
        print(f"accepted launch: editor shown as {caption!r}; Alt+F ended it with exit code 0")
    finally:
        program.stop()


def refused_launch(binary, environment, workdir):
    # The token in another case.
    program = Program(binary, [TOKEN.upper(), "Operador Teste"], environment, workdir, "refused")
    try:
        box = wait_for("the ERRO box",
                       lambda: program.window_named(lambda name: name == "ERRO"), START_DEADLINE)
        program.press(box, "Return")
        check_clean_end(program, program.wait_exit())
        check(program.names_seen == {"ERRO"},
              f"refused: windows other than the ERRO box were shown: {sorted(program.names_seen)}")
        print("refused launch: only the ERRO box shown; Return ended it with exit code 0")
    finally:
        program.stop()


def write_configuration(directory, database):
    server = database.server
    with open(os.path.join(directory, "Admin.ini"), "w", newline="") as admin:
        admin.write(f"[LOCAL]\r\nPORTA={server['port']}\r\nSERVIDOR=127.0.0.1\r\n"
                    f"BANCO={database.name}\r\n")
    fd = os.open(os.path.join(directory, "Orvanel.ini"), os.O_WRONLY | os.O_CREAT, 0o600)
    with os.fdopen(fd, "w", newline="") as settings:
        settings.write(f"[ORVANEL]\r\nDB_USUARIO={server['user']}\r\n"
                       f"DB_SENHA={server['password']}\r\nTOKEN={TOKEN}\r\n"
                       "CHAVE_GLOBAL=27/45\r\nCHAVE_FLAG=K\r\n")


def run(binary, server_ini, schema, suppressions, workdir):
    database = Database(server_ini, workdir)
    xserver = None
    try:
        with open(schema, "rb") as sql:
            database.sql("", data=sql.read())
        database.sql(f"INSERT INTO configuracao (Nome) VALUES ('{COMPANY}')")
        config = os.path.join(workdir, "config")
        runtime = os.path.join(workdir, "runtime")
        os.mkdir(config)
        os.mkdir(runtime, 0o700)
        write_configuration(config, database)

        xserver = XServer()
        environment = dict(os.environ)
        environment.update({
            "DISPLAY": xserver.display,
            "QT_QPA_PLATFORM": "xcb",
            "ORVANEL_CONFIG_DIR": config,
            "XDG_RUNTIME_DIR": runtime,
            "LSAN_OPTIONS": f"suppressions={suppressions}",
            # The sanitizers' own start-up forbids core files: only the program must do it here.
            "ASAN_OPTIONS": ":".join(filter(None, [os.environ.get("ASAN_OPTIONS"),
                                                  "disable_coredump=0"])),
        })
        accepted_launch(binary, {key: value for key, value in environment.items()
                                 if key != "XDG_RUNTIME_DIR"}, workdir)
        # A refused launch must not read the accounts: without the table an error box would
        # come up and Return would not end the program.
        database.sql("DROP TABLE setup_i")
        refused_launch(binary, environment, workdir)
    finally:
        if xserver is not None:
            xserver.stop()
        database.drop()


def main(argv):
    if len(argv) != 5:
        print(__doc__, file=sys.stderr)
        return 2
    missing = [tool for tool in ("Xvfb", "xdotool") if shutil.which(tool) is None]
    if missing:
        print(f"skipped: {', '.join(missing)} not installed (scripts/bootstrap installs them)")
        return SKIP
    binary, server_ini, schema, suppressions = argv[1:]
    with tempfile.TemporaryDirectory(prefix="orvanel-app-") as workdir:
        try:
            run(binary, server_ini, schema, suppressions, workdir)
        except Failure as failure:
            print(f"FAIL: {failure}", file=sys.stderr)
            return 1
    print("launch_binary: the accepted and the refused launch behaved")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
