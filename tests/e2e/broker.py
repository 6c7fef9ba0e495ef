"""A real mosquitto broker for the whole-program tests of --publish: on
127.0.0.1 at a free port, its configuration, persistence and password file in
a folder of the test's, started and stopped by the test (and killed with it,
should the test die first); and mosquitto_sub subscribers whose output goes to
a file. Standard library only."""
import ctypes
import os
import shutil
import signal
import socket
import subprocess
import time

from driver import TIMEOUT, check, wait_for

PR_SET_PDEATHSIG = 1


def program(name):
    """The path of a mosquitto program: the broker is in /usr/sbin, which a
    user's PATH may lack."""
    for folder in ("/usr/sbin", "/usr/bin", "/usr/local/sbin", "/usr/local/bin"):
        path = os.path.join(folder, name)
        if os.access(path, os.X_OK):
            return path
    found = shutil.which(name)
    check(found, f"{name} is not installed (Debian: mosquitto, mosquitto-clients)")
    return found


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def accepts(port):
    with socket.socket() as s:
        return s.connect_ex(("127.0.0.1", port)) == 0


def ended_with_us():
    """For a child: a SIGKILL when the test program dies."""
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGKILL)


class Broker:
    def __init__(self, folder, persistence=False, user=None, acl=None):
        """`user`: (name, password), and anonymous clients are refused.
        `acl`: the text of an ACL file; topics it does not grant are denied,
        and the broker logs every packet."""
        self.folder = folder
        os.makedirs(folder, exist_ok=True)
        self.port = free_port()
        self.process = None
        lines = [f"listener {self.port} 127.0.0.1"]
        # Started as root, mosquitto would change to a user "mosquitto" that
        # may not reach the test's folder.
        if os.geteuid() == 0:
            lines.append("user root")
        if persistence:
            lines += ["persistence true", f"persistence_location {folder}/"]
        if user:
            passwords = os.path.join(folder, "passwords")
            subprocess.run([program("mosquitto_passwd"), "-b", "-c", passwords, *user],
                           check=True, capture_output=True, timeout=TIMEOUT)
            lines += ["allow_anonymous false", f"password_file {passwords}"]
        else:
            lines.append("allow_anonymous true")
        if acl is not None:
            with open(os.path.join(folder, "acl"), "w") as f:
                f.write(acl)
            lines += [f"acl_file {folder}/acl", "log_type all"]
        self.config = os.path.join(folder, "mosquitto.conf")
        with open(self.config, "w") as f:
            f.write("\n".join(lines) + "\n")

    def __enter__(self):
        self.start()
        return self

    def __exit__(self, *_):
        self.stop()

    def start(self):
        log = open(os.path.join(self.folder, "broker.log"), "ab")
        self.process = subprocess.Popen([program("mosquitto"), "-c", self.config], stdout=log,
                                        stderr=subprocess.STDOUT, preexec_fn=ended_with_us)
        log.close()
        wait_for(lambda: self.process.poll() is not None or accepts(self.port),
                 f"the broker on port {self.port}")
        check(self.process.poll() is None, f"the broker did not start: {self.log()}")

    def stop(self):
        """SIGTERM, which saves its persistence, and its end."""
        if self.process and self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(TIMEOUT)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait(TIMEOUT)
        self.process = None

    def log(self):
        with open(os.path.join(self.folder, "broker.log"), errors="replace") as f:
            return f.read()

    def log_count(self, text):
        return self.log().count(text)

    def url(self, topic, user=None, scheme="mqtt"):
        return f"{scheme}://{user + '@' if user else ''}127.0.0.1:{self.port}/{topic}"

    def retained(self, topic):
        """The retained message of `topic`, as a new subscriber is told it."""
        result = subprocess.run(
            [program("mosquitto_sub"), "-h", "127.0.0.1", "-p", str(self.port), "-t", topic,
             "-C", "1", "-W", "5"], capture_output=True, timeout=TIMEOUT)
        return result.stdout.decode().strip()


class Subscriber:
    """mosquitto_sub on TOPIC and below (TOPIC/status too), QoS 1; with an
    id, a persistent session that the broker keeps while it is away."""

    def __init__(self, broker, topic, folder, session_id=None, user=None):
        self.broker = broker
        self.topic = topic
        # The test broker's own user, for a test that needs one: no secret.
        self.credentials = ["-u", user[0], "-P", user[1]] if user else []
        self.path = os.path.join(folder, f"sub-{topic.replace('/', '_')}.txt")
        command = [program("mosquitto_sub"), "-h", "127.0.0.1", "-p", str(broker.port), "-q", "1",
                   "-v", "-t", f"{topic}/#", *self.credentials]
        if session_id:
            command += ["-c", "-i", session_id]
        with open(self.path, "wb") as out:
            self.process = subprocess.Popen(command, stdout=out, stderr=subprocess.STDOUT,
                                            preexec_fn=ended_with_us)
        self.wait_until_subscribed()

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.stop()

    def wait_until_subscribed(self):
        """Publishes on TOPIC/probe until the subscriber has it."""
        probe = f"{self.topic}/probe"

        def arrived():
            subprocess.run([program("mosquitto_pub"), "-h", "127.0.0.1", "-p",
                            str(self.broker.port), "-q", "1", "-t", probe, "-m", "probe",
                            *self.credentials],
                           capture_output=True, timeout=TIMEOUT)
            time.sleep(0.05)
            return any(topic == probe for topic, _ in self.messages(every=True))

        wait_for(arrived, f"the subscriber to {self.topic}")

    def messages(self, every=False):
        """(topic, payload) as they arrived, without the probes."""
        with open(self.path, "rb") as f:
            lines = f.read().decode().splitlines()
        found = [tuple(line.split(" ", 1)) if " " in line else (line, "") for line in lines]
        return [m for m in found if every or m[0] != f"{self.topic}/probe"]

    def payloads(self, topic=None):
        topic = topic or self.topic
        return [payload for t, payload in self.messages() if t == topic]

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait(TIMEOUT)
