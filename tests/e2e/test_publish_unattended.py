"""tarvix --record and --measure with --publish, against a real mosquitto
started by the test and a real mosquitto_sub: every row as JSON with the
file's numbers and values, in order, also across a broker restart; the
retained online/offline state and the will; a broker that stops answering
holding the end 2 s at most; a broker that cannot be reached, refused
credentials and a failed TLS handshake said once on stderr while the
recording goes on; bad values refused before anything starts."""
import datetime
import json
import os
import re
import resource
import signal
import subprocess
import time

from broker import Broker, Subscriber, free_port
from driver import TIMEOUT, check, data_file, run, wait_for
from unattended import environment, rows_in, run_to_end, start, stop, wait_for_rows

TOPIC = "lab/bench1/rail"


def rows_of(path):
    """The data file's rows as (n, value)."""
    return [tuple(int(field) for field in row.split(" ")) for row in data_file(path)[1]]


def published_rows(subscriber):
    """The rows' messages as (n, value) in the order each first arrived (QoS 1
    may bring one twice), and the messages themselves."""
    messages = [json.loads(payload) for payload in subscriber.payloads()]
    first = []
    for m in messages:
        if (m["n"], m["value"]) not in first:
            first.append((m["n"], m["value"]))
    return first, messages


def check_message(message, divider, started):
    check(set(message) == {"n", "value", "volts", "divider", "time"}, f"keys: {message}")
    check(message["divider"] == divider, f"divider: {message}")
    volts = round(message["value"] * 2.5 / 255 * divider, 3)
    check(abs(message["volts"] - volts) < 1e-9, f"volts {volts}: {message}")
    check_taken(message, started)


def rows_in_order_with_their_state(binary, workdir):
    with Broker(os.path.join(workdir, "b1")) as broker, \
            Subscriber(broker, TOPIC, workdir) as subscriber:
        started = datetime.datetime.now(datetime.timezone.utc).replace(microsecond=0)
        status, out, err = run_to_end(
            binary, ["--record", "x.txt", "--simulate", "--count", "3", "--divider", "10",
                     "--publish", broker.url(TOPIC)], workdir)
        check(status == 0 and err == "", f"status {status}: {err!r}")
        rows = rows_of(os.path.join(workdir, "x.txt"))
        check(len(rows) == 3, f"rows {rows}")
        wait_for(lambda: len(subscriber.payloads()) >= 3, "three rows at the subscriber")
        first, messages = published_rows(subscriber)
        check(first == rows, f"published {first}, written {rows}")
        for message in messages:
            check_message(message, 10, started)
        # A row reads as one number in volts, printed or published.
        printed = {int(line.split()[0]): float(line.split()[2]) for line in out.splitlines()}
        check(all(printed[m["n"]] == m["volts"] for m in messages),
              f"printed {out!r}, published {messages}")
        wait_for(lambda: len(subscriber.payloads(TOPIC + "/status")) >= 2, "online, offline")
        check(subscriber.payloads(TOPIC + "/status") == ["online", "offline"],
              f"state: {subscriber.payloads(TOPIC + '/status')}")
        check(broker.retained(TOPIC + "/status") == "offline", "offline is retained")


def the_will_says_offline(binary, workdir):
    """Killed without a chance to say so, the broker says it for us."""
    with Broker(os.path.join(workdir, "b2")) as broker:
        process = start(binary, ["--record", "k.txt", "--simulate", "--publish",
                                 broker.url(TOPIC)], workdir)
        try:
            wait_for(lambda: broker.retained(TOPIC + "/status") == "online", "online")
            process.kill()
            process.wait(TIMEOUT)
        finally:
            process.kill()
        wait_for(lambda: broker.retained(TOPIC + "/status") == "offline", "the will")


def a_broker_restart_loses_nothing(binary, workdir):
    path = os.path.join(workdir, "restart.txt")
    broker = Broker(os.path.join(workdir, "b3"), persistence=True)
    broker.start()
    subscriber = Subscriber(broker, TOPIC, workdir, session_id="tarvix-e2e-subscriber")
    process = start(binary, ["--record", path, "--simulate", "--publish", broker.url(TOPIC)],
                    workdir)
    try:
        wait_for(lambda: len(subscriber.payloads()) >= 2, "two rows before the restart")
        broker.stop()
        away = rows_in(path)
        wait_for_rows(path, away + 2)  # rows written while the broker is away
        broker.start()
        wait_for_rows(path, rows_in(path) + 2)
        status, out, err = stop(process)
        check(status == 0, f"status {status}: {err}")
        rows = rows_of(path)
        wait_for(lambda: len(published_rows(subscriber)[0]) >= len(rows),
                 f"all {len(rows)} rows at the subscriber", timeout=2 * TIMEOUT)
        first, _ = published_rows(subscriber)
        check(first == rows, f"published {first}, written {rows}")
        check(err.count("connection lost") == 1, f"said once: {err!r}")
        check(err.count(" connected\n") == 1, f"back again: {err!r}")
    finally:
        process.kill()
        subscriber.stop()
        broker.stop()


def a_broker_that_stops_answering_holds_the_end_2_s(binary, workdir):
    """What waits for a broker that takes the messages but never acknowledges
    them gets its 2 s at SIGTERM, then the run ends with status 0 and says
    how many were not sent."""
    with Broker(os.path.join(workdir, "b6")) as broker:
        path = os.path.join(workdir, "stalled.txt")
        process = start(binary, ["--record", path, "--simulate", "--publish", broker.url(TOPIC)],
                        workdir)
        try:
            wait_for(lambda: broker.retained(TOPIC + "/status") == "online", "online")
            broker.process.send_signal(signal.SIGSTOP)
            wait_for_rows(path, rows_in(path) + 2)
            asked = time.monotonic()
            status, _, err = stop(process)
            took = time.monotonic() - asked
        finally:
            process.kill()
            broker.process.send_signal(signal.SIGCONT)
        check(status == 0, f"status {status}: {err}")
        check(1.5 <= took < 2, f"the end took {took:.2f} s")
        unsent = re.search(r"(\d+) messages could not be sent", err)
        check(unsent and int(unsent.group(1)) >= 2, f"stderr {err!r}")


def problems_are_said_once_and_the_recording_goes_on(binary, workdir):
    """A port nothing listens on, refused credentials and mqtts:// to a broker
    that speaks plain MQTT: one line on stderr each, every row in the file,
    status 0 at SIGTERM, and the password nowhere in the output."""
    port = free_port()
    with Broker(os.path.join(workdir, "b4"), user=("bench1", "right")) as broker:
        cases = [
            (f"mqtt://127.0.0.1:{port}/{TOPIC}", {},
             f"tarvix: broker 127.0.0.1:{port} cannot be reached: Connection refused\n"),
            (broker.url(TOPIC, user="bench1"), {"TARVIX_MQTT_PASSWORD": "wrong-secret"},
             f"tarvix: broker 127.0.0.1:{broker.port} refused the connection: not authorised "
             "(check the user name and password)\n"),
            (broker.url(TOPIC, scheme="mqtts"), {},
             f"tarvix: broker 127.0.0.1:{broker.port}: the TLS connection failed"),
        ]
        for number, (url, variables, said) in enumerate(cases):
            path = os.path.join(workdir, f"problem{number}.txt")
            process = start(binary, ["--record", path, "--simulate", "--publish", url], workdir,
                            dict(os.environ, **variables))
            try:
                # Four rows: the connection has been tried three times by then.
                wait_for_rows(path, 4)
                asked = time.monotonic()
                status, out, err = stop(process)
                check(time.monotonic() - asked < 3, f"{url}: SIGTERM took long")
            finally:
                process.kill()
            check(status == 0, f"{url}: status {status}: {err}")
            check(err.startswith(said) and err.count(said) == 1, f"{url}: said once: {err!r}")
            rows = rows_of(path)
            printed = [" ".join(line.split()[:2]) for line in out.splitlines()]
            check(len(rows) >= 4 and printed == [f"{n} {v}" for n, v in rows],
                  f"{url}: rows {rows}, printed {out!r}")
            check(f"{len(rows)} messages could not be sent" in err, f"{url}: {err!r}")
            check("secret" not in out + err, f"{url}: the password was shown")

        # The right password, from a file, gets the rows through.
        with open(os.path.join(workdir, "password"), "w") as f:
            f.write("right\n")
        os.chmod(os.path.join(workdir, "password"), 0o600)
        with Subscriber(broker, TOPIC, workdir, user=("bench1", "right")) as subscriber:
            status, _, err = run_to_end(
                binary, ["--record", "right.txt", "--simulate", "--count", "2", "--publish",
                         broker.url(TOPIC, user="bench1"), "--mqtt-password-file", "password"],
                workdir)
            check(status == 0 and err == "", f"the right password: status {status}, {err!r}")
            wait_for(lambda: len(subscriber.payloads()) >= 2, "the rows, with the password")
            check(published_rows(subscriber)[0] == rows_of(os.path.join(workdir, "right.txt")),
                  f"published {subscriber.payloads()}")


def check_taken(message, started):
    """The message's time: local ISO 8601 with its offset, within the run."""
    taken = datetime.datetime.fromisoformat(message["time"])
    check(taken.utcoffset() is not None, f"the time has its offset: {message}")
    now = datetime.datetime.now(datetime.timezone.utc)
    check(started - datetime.timedelta(seconds=2) <= taken <= now, f"time: {message}")


def measurements_are_published(binary, workdir):
    """Each frame's message is the object --format json prints, then the
    divider and the local time, as a row's message has them, so that the
    consumers shown for rows read frames as well."""
    with Broker(os.path.join(workdir, "b5")) as broker, \
            Subscriber(broker, TOPIC, workdir) as subscriber:
        started = datetime.datetime.now(datetime.timezone.utc).replace(microsecond=0)
        status, out, err = run_to_end(
            binary, ["--measure", "--signal", "square:100:0.5", "--frames", "3", "--format",
                     "json", "--divider", "10", "--publish", broker.url(TOPIC)], workdir)
        check(status == 0 and err == "", f"status {status}: {err!r}")
        printed = [json.loads(line) for line in out.splitlines()]
        wait_for(lambda: len(subscriber.payloads()) >= 3, "three frames")
        published = [json.loads(payload) for payload in subscriber.payloads()]
        check([m["frame"] for m in published] == [1, 2, 3], f"frames: {published}")
        for message, frame in zip(published, printed):
            check(list(message) == [*frame, "divider", "time"], f"keys: {message}")
            check({k: v for k, v in message.items() if k in frame} == frame,
                  f"published {message}, printed {frame}")
            check(message["divider"] == 10, f"divider: {message}")
            check_taken(message, started)


def bad_values_start_nothing(binary, workdir):
    missing = os.path.join(workdir, "no-such-file")
    for args, message in [
        (["--publish", "mqtt://h/x"], "tarvix: --publish needs --record or --measure."),
        (["--record", "bad.txt", "--publish", "mqtt://h"],
         "tarvix: Invalid --publish URL: it names no topic"),
        (["--record", "bad.txt", "--publish", "mqtt://h:99999/t"],
         "tarvix: Invalid --publish URL: the port \"99999\""),
        (["--record", "bad.txt", "--publish", "mqtt://u:hunter2@h/t"],
         "tarvix: Invalid --publish URL: it holds a password"),
        (["--record", "bad.txt", "--mqtt-password-file", missing],
         "tarvix: --mqtt-password-file needs --publish."),
        (["--record", "bad.txt", "--publish", "mqtt://u@h/t", "--mqtt-password-file", missing],
         f"tarvix: Cannot read the --mqtt-password-file {missing}: No such file or directory."),
    ]:
        status, out, err = run_to_end(binary, [*args, "--simulate"], workdir)
        check(status == 2 and err.startswith(message), f"{args}: status {status}, {err!r}")
        check("hunter2" not in out + err, "the password is not repeated")
    check(not os.path.exists(os.path.join(workdir, "bad.txt")), "nothing was created")


PASSWORD = "tarvix-e2e-4f9c1d"


def dumped_copies(process, workdir):
    """How often the password stands in a core dump of the running program
    (SIGABRT with no limit on the core's size), or None where cores go
    elsewhere than a file in its folder."""
    with open("/proc/sys/kernel/core_pattern") as f:
        pattern = f.read().strip()
    if pattern.startswith("|") or "/" in pattern:
        return None
    process.send_signal(signal.SIGABRT)
    process.communicate(timeout=TIMEOUT)
    cores = [name for name in os.listdir(workdir) if name.startswith("core")]
    if not cores:
        return None
    copies = 0
    for name in cores:
        with open(os.path.join(workdir, name), "rb") as f:
            copies += f.read().count(PASSWORD.encode())
        os.remove(os.path.join(workdir, name))
    return copies


def secrets_stay_out_of_reach(binary, workdir):
    """The password from the environment is wiped there once read, and is
    in no core dump but for libmosquitto's own copy; a password file others
    may read is used with a warning; a FIFO is refused at once."""
    folder = os.path.join(workdir, "secrets")
    os.makedirs(folder)
    with Broker(os.path.join(folder, "b"), user=("bench1", PASSWORD)) as broker, \
            Subscriber(broker, TOPIC, folder, user=("bench1", PASSWORD)) as subscriber:
        path = os.path.join(folder, "env.txt")
        process = subprocess.Popen(
            [binary, "--record", path, "--simulate", "--publish", broker.url(TOPIC, "bench1")],
            cwd=folder, env=environment(folder, dict(os.environ, TARVIX_MQTT_PASSWORD=PASSWORD)),
            stdout=subprocess.PIPE, stderr=subprocess.PIPE,
            preexec_fn=lambda: resource.setrlimit(resource.RLIMIT_CORE, (-1, -1)))
        try:
            wait_for(lambda: len(subscriber.payloads()) >= 2, "rows with the password")
            with open(f"/proc/{process.pid}/environ", "rb") as f:
                environ = f.read()
            check(PASSWORD.encode() not in environ, "the password is left in the environment")
            copies = dumped_copies(process, folder)
            # None of ours: libmosquitto keeps its own copy for the
            # reconnections, and the CONNECT packet it sent lies freed, not
            # wiped, until its memory is used again.
            check(copies is None or copies <= 2, f"{copies} copies in the core dump")
        finally:
            process.kill()
            process.wait(TIMEOUT)

        readable = os.path.join(folder, "password")
        with open(readable, "w") as f:
            f.write(PASSWORD + "\n")
        os.chmod(readable, 0o644)
        status, _, err = run_to_end(
            binary, ["--record", "file.txt", "--simulate", "--count", "2", "--publish",
                     broker.url(TOPIC, "bench1"), "--mqtt-password-file", readable], folder)
        warning = (f"tarvix: --mqtt-password-file {readable}: it may be read by other users "
                   "(mode 0644): chmod 600 it.\n")
        check(status == 0 and err == warning, f"status {status}: {err!r}")

    fifo = os.path.join(folder, "fifo")
    os.mkfifo(fifo)
    asked = time.monotonic()
    status, _, err = run_to_end(binary, ["--record", "x.txt", "--simulate", "--publish",
                                         "mqtt://u@h/t", "--mqtt-password-file", fifo], folder)
    check(time.monotonic() - asked < 5, "a FIFO without a writer held the start")
    check(status == 2 and err.startswith(
        f"tarvix: Cannot read the --mqtt-password-file {fifo}: it is not a regular file."),
        f"status {status}: {err!r}")


def hosts_and_topics_that_cannot_be(binary, workdir):
    """A host longer than DNS allows and a topic that is not UTF-8 are
    refused with status 2, and what is long is not repeated."""
    for url, message in [
        (b"mqtt://" + b"h" * 131000 + b"/t",
         "tarvix: Invalid --publish URL: the host is longer than the 253 characters a host "
         "name may have."),
        (b"mqtt://h/lab/\xff\xfe",
         "tarvix: Invalid --publish URL: it holds bytes that are not UTF-8 text."),
    ]:
        result = subprocess.run([binary.encode(), b"--record", b"x.txt", b"--simulate",
                                 b"--publish", url], cwd=workdir, capture_output=True,
                                timeout=TIMEOUT, env=environment(workdir))
        err = result.stderr.decode(errors="replace")
        check(result.returncode == 2 and err.startswith(message),
              f"status {result.returncode}: {err[:300]!r}")
        check(len(err) < 400, f"{len(err)} characters on stderr")


def a_denied_topic_is_said_once_and_not_hammered(binary, workdir):
    """A broker whose ACL denies the topic: one line for the topic and one
    for its status topic, one connection, every row in the file and counted
    as not sent at the end."""
    folder = os.path.join(workdir, "denied")
    os.makedirs(folder)
    acl = "user bench1\ntopic readwrite elsewhere/#\n"
    with Broker(os.path.join(folder, "b"), user=("bench1", PASSWORD), acl=acl) as broker:
        path = os.path.join(folder, "denied.txt")
        process = start(binary, ["--record", path, "--simulate", "--publish",
                                 broker.url(TOPIC, "bench1")], folder,
                        dict(os.environ, TARVIX_MQTT_PASSWORD=PASSWORD))
        try:
            wait_for_rows(path, 6, timeout=2 * TIMEOUT)
            status, _, err = stop(process)
        finally:
            process.kill()
        name = f"broker 127.0.0.1:{broker.port}"
        rows = len(rows_of(path))
        lines = err.splitlines()
        check(status == 0, f"status {status}: {err}")
        check(lines[:2] == [f"tarvix: {name} does not let bench1 publish on {TOPIC}/status",
                            f"tarvix: {name} does not let bench1 publish on {TOPIC}"],
              f"stderr {err!r}")
        check(len(lines) == 3 and lines[2] == f"tarvix: {name}: {rows} messages could not be sent",
              f"stderr {err!r}")
        check(broker.log_count("New client connected") == 1, "one connection")
        check(broker.log_count("Denied PUBLISH") >= 3, "offered again")


def a_refused_tls_port_is_said_at_once(binary, workdir):
    port = free_port()
    asked = time.monotonic()
    process = start(binary, ["--record", "tls.txt", "--simulate", "--publish",
                             f"mqtts://127.0.0.1:{port}/{TOPIC}"], workdir)
    try:
        line = process.stderr.readline().decode()
        took = time.monotonic() - asked
        status, _, err = stop(process)
    finally:
        process.kill()
    check(line == f"tarvix: broker 127.0.0.1:{port} cannot be reached: Connection refused\n",
          f"said {line!r}")
    check(took < 2, f"said after {took:.1f} s")
    check(status == 0, f"status {status}: {err}")


def test(binary, workdir):
    for part in (bad_values_start_nothing, hosts_and_topics_that_cannot_be,
                 rows_in_order_with_their_state, the_will_says_offline,
                 measurements_are_published, a_broker_restart_loses_nothing,
                 a_broker_that_stops_answering_holds_the_end_2_s,
                 problems_are_said_once_and_the_recording_goes_on,
                 secrets_stay_out_of_reach, a_denied_topic_is_said_once_and_not_hammered,
                 a_refused_tls_port_is_said_at_once):
        part(binary, workdir)


if __name__ == "__main__":
    raise SystemExit(run(test))
