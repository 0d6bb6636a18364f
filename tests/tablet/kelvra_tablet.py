"""What the browser tests of the tablet page share: Kelvra's end (tests/tablet/tablethost), a headless
Chromium that trusts the server's key by its pin, and waiting for a condition the way QTRY_* waits."""
import http.client
import os
import shutil
import ssl
import subprocess
import sys
import tempfile
import time
import urllib.parse

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait


def wait_until(condition, timeout=20.0, what="condition"):
    """Polls condition until it gives a true value, and returns it; fails after timeout seconds."""
    end = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > end:
            raise AssertionError("timed out waiting for " + what)
        time.sleep(0.05)


class Host:
    def __init__(self, exe):
        self.dir = tempfile.mkdtemp(prefix="kelvra-tablet-")
        self.proc = subprocess.Popen([exe], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True,
                                     cwd=self.dir, bufsize=1)
        self.facts = {}
        for _ in range(3):
            line = self.proc.stdout.readline().strip()
            if line.startswith("error"):
                raise AssertionError(line)
            key, _, value = line.partition(" ")
            self.facts[key] = value
        self.pin = self.facts["pin"]
        self.ca = self.facts["ca"]
        self.port = int(self.facts["port"])

    def cmd(self, *words):
        self.proc.stdin.write(" ".join(str(w) for w in words) + "\n")
        self.proc.stdin.flush()
        line = self.proc.stdout.readline()
        if not line:
            raise AssertionError("Kelvra's end is gone")
        return line.rstrip("\n")

    def register(self, code):
        assert self.cmd("register", code) == "ok"

    def open(self, code, *lifetime):
        reply = self.cmd("open", code, *lifetime)
        assert reply.startswith("url "), reply
        return reply[4:]

    def answers(self, code):
        reply = self.cmd("answers", code)
        assert reply.startswith("answers "), reply
        return reply[8:]

    def audit(self, code):
        words = self.cmd("audit", code).split(" ")
        return int(words[1]), (words[2].split(",") if len(words) > 2 and words[2] else [])

    def times(self, code):
        reply = self.cmd("times", code)
        assert reply.startswith("times"), reply
        cells = reply[6:].split(",") if len(reply) > 6 else []
        return {int(k): int(v) for k, v in (c.split(":") for c in cells)}

    def state(self, code):
        return self.cmd("state", code).split(" ")[1:]

    def close(self):
        try:
            self.cmd("quit")
        except Exception:
            pass
        try:
            self.proc.wait(timeout=20)
        except subprocess.TimeoutExpired:
            self.proc.kill()
        shutil.rmtree(self.dir, ignore_errors=True)


def browser(host, width, height):
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for arg in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
                "--ignore-certificate-errors-spki-list=" + host.pin, "--window-size=%d,%d" % (width, height),
                "--user-data-dir=" + tempfile.mkdtemp(prefix="kelvra-chromium-", dir=host.dir)):
        options.add_argument(arg)
    driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
    # The page's own viewport exactly the device's, as a phone or tablet shows it.
    driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                           {"width": width, "height": height, "deviceScaleFactor": 1, "mobile": width < 1000})
    return driver


class Page:
    """The page in one browser, as an examinee sees and taps it."""

    def __init__(self, driver):
        self.d = driver

    def visible(self, element_id):
        e = self.d.find_elements(By.ID, element_id)
        return bool(e) and e[0].is_displayed()

    def wait_visible(self, element_id, timeout=20.0):
        WebDriverWait(self.d, timeout, poll_frequency=0.05).until(lambda d: self.visible(element_id))

    def progress(self):
        return self.d.find_element(By.ID, "progress").text

    def wait_item(self, n, timeout=20.0):
        want = "%d / 205" % n
        WebDriverWait(self.d, timeout, poll_frequency=0.02).until(lambda d: d.execute_script(
            "return document.getElementById('question').hidden ? '' :"
            " document.getElementById('progress').textContent") == want)

    def options(self):
        return self.d.find_elements(By.CSS_SELECTOR, "#options button")

    def tap(self, value):
        """Taps the answer of that value (the buttons in the test window's order, 6 at the top)."""
        buttons = self.d.find_elements(By.CSS_SELECTOR, '#options button[data-value="%s"]' % value)
        assert len(buttons) == 1, value
        buttons[0].click()

    def chosen(self):
        return [b.get_attribute("data-value") for b in self.options() if "chosen" in b.get_attribute("class")]


class Https:
    """Plain requests to the server, verified against the clinic's authority as a device that trusts it would."""

    def __init__(self, host):
        self.context = ssl.create_default_context(cafile=host.ca)
        self.port = host.port

    def request(self, method, path, body=None, headers=None):
        c = http.client.HTTPSConnection("127.0.0.1", self.port, context=self.context, timeout=30)
        hdrs = dict(headers or {})
        if isinstance(body, dict):
            body = urllib.parse.urlencode(body)
            hdrs["Content-Type"] = "application/x-www-form-urlencoded"
        c.request(method, path, body=body, headers=hdrs)
        r = c.getresponse()
        data = r.read()
        c.close()
        return r.status, {k.lower(): v for k, v in r.getheaders()}, data


def path_of(url):
    return urllib.parse.urlparse(url).path


def main(cases):
    """Runs each case with a fresh Kelvra end, and prints the closing line ctest's output shows."""
    exe = os.path.abspath(sys.argv[1])
    passed = failed = 0
    for case in cases:
        host = Host(exe)
        begun = time.monotonic()
        try:
            case(host)
            passed += 1
            print("PASS %s (%.1f s)" % (case.__name__, time.monotonic() - begun), flush=True)
        except Exception as e:  # every failure is reported, the other cases still run
            failed += 1
            import traceback
            traceback.print_exc()
            print("FAIL", case.__name__, e, flush=True)
        finally:
            host.close()
    print("%d passed, %d failed" % (passed, failed))
    sys.exit(1 if failed else 0)
