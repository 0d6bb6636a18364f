"""What the server refuses, and what it says on every reply: wrong, ended and expired tokens; answers
outside the items and the scale; bodies too large; the security headers; two devices for two examinees at
once; an examinee whose answer sheet is open gets no session, and one with a session no sheet."""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from kelvra_tablet import Https, Page, browser, main, path_of, wait_until  # noqa: E402

UNANSWERED = "-" * 205


def check_headers(headers, what):
    assert headers.get("cache-control") == "no-store", (what, headers)
    csp = headers.get("content-security-policy", "")
    assert "default-src 'none'" in csp and "frame-ancestors 'none'" in csp, (what, csp)
    assert "http:" not in csp and "https:" not in csp and "*" not in csp, (what, csp)
    assert headers.get("x-content-type-options") == "nosniff", (what, headers)
    assert headers.get("referrer-policy") == "no-referrer", (what, headers)
    assert headers.get("x-frame-options") == "DENY", (what, headers)


def answer(https, url, item, value, seq=1):
    return https.request("POST", path_of(url) + "/answer",
                         {"item": item, "value": value, "ms": 900, "run": "r1", "seq": seq})[0]


def bad_answers_and_headers(host):
    host.register("B1")
    url = host.open("B1")
    https = Https(host)  # verified against the clinic's authority, for the address 127.0.0.1
    # The keys are the owner's alone.
    folder = os.path.dirname(host.ca)
    for key in ("ca.key", "server.key"):
        assert os.stat(os.path.join(folder, key)).st_mode & 0o077 == 0, key
    status, headers, body = https.request("GET", path_of(url))
    assert status == 200 and b'dir="rtl"' in body
    check_headers(headers, "page")
    for asset in ("/a/page.js", "/a/page.css", "/a/font.ttf"):
        status, headers, body = https.request("GET", asset)
        assert status == 200 and len(body) > 100, asset
        check_headers(headers, asset)
    status, headers, body = https.request("GET", path_of(url) + "/state")
    assert status == 200 and b"B1" not in body
    check_headers(headers, "state")
    for item, value in ((1, 7), (206, 3), (0, 3), (1, 0), ("1x", 2), (1, "6 "), (-1, 2), ("", 2), (1, ""),
                        ("0001", 5), (1, "06")):
        status = answer(https, url, item, value)
        assert status == 400, (item, value, status)
    status, headers, _ = https.request("POST", path_of(url) + "/answer", {"item": 205, "value": 9, "run": "r1", "seq": 2})
    check_headers(headers, "400")
    status, _, _ = https.request("POST", path_of(url) + "/answer", "item=1&value=2&pad=" + "x" * 8000,
                                 {"Content-Type": "application/x-www-form-urlencoded"})
    assert status == 413, status
    assert host.answers("B1") == UNANSWERED
    assert host.audit("B1")[0] == 0
    # The lowest and highest items and values are taken; the same answer sent again is stored once.
    assert answer(https, url, 1, 1, seq=3) == 200
    assert answer(https, url, 205, 6, seq=4) == 200
    assert answer(https, url, 205, 6, seq=4) == 200
    assert host.answers("B1") == "1" + "-" * 203 + "6"
    assert host.audit("B1")[0] == 2
    # The time on each item is kept with its answer, and the answer sent again adds none.
    assert host.times("B1") == {1: 900, 205: 900}
    status = https.request(
        "POST", path_of(url) + "/answer", {"item": 3, "value": 2, "ms": "12e3", "run": "r1", "seq": 5})[0]
    assert status == 400 and host.answers("B1")[2] == "-"


def refused_tokens(host):
    https = Https(host)
    host.register("C1")
    host.register("C2")
    host.register("C3")
    keeper = host.open("C3")  # keeps the server listening throughout

    def forgiven():
        # A request with a good token: the device's wrong tries are forgiven, the next 404 comes quickly.
        assert https.request("GET", path_of(keeper) + "/state")[0] == 200

    ended = host.open("C1")
    assert answer(https, ended, 3, 4) == 200
    host.cmd("end", "C1")
    assert host.state("C1")[0] == "ended"
    expiring = host.open("C2", 1500)
    # A wrong token, a token of the right form but unknown, the ended one, the expired one: all 404,
    # nothing stored, and each wrong try from the device waits longer than the one before.
    wrong = path_of(ended)[:-4] + "AAAA"
    delays = []
    for path in (wrong, wrong + "BB", path_of(ended)):
        begun = time.monotonic()
        status, headers, _ = https.request("GET", path)
        delays.append(time.monotonic() - begun)
        assert status == 404, path
        check_headers(headers, "404")
    assert delays[0] >= 0.25 and delays[1] >= 0.5 and delays[2] >= 1.0, delays
    forgiven()
    assert answer(https, ended, 4, 4, seq=2) == 404
    assert host.answers("C1") == "--4" + "-" * 202
    wait_until(lambda: host.state("C2")[0] == "ended", what="the session's time to run out")
    forgiven()
    assert https.request("GET", path_of(expiring) + "/state")[0] == 404
    forgiven()
    assert answer(https, expiring, 1, 2) == 404
    assert host.answers("C2") == UNANSWERED
    assert host.state("C2")[0] == "ended"


def two_devices(host):
    host.register("D1")
    host.register("D2")
    phone, tablet = browser(host, 390, 844), browser(host, 800, 1280)
    try:
        pages = []
        for driver, code in ((phone, "D1"), (tablet, "D2")):
            driver.get(host.open(code))
            page = Page(driver)
            page.wait_visible("intro")
            driver.find_element("id", "start").click()
            pages.append(page)
        for item in range(1, 13):
            for page, base in zip(pages, (0, 3)):
                page.wait_item(item)
                page.tap((item + base) % 6 + 1)
        want = ["".join(str((i + base) % 6 + 1) for i in range(1, 13)) for base in (0, 3)]
        wait_until(lambda: [host.answers(c)[:12] for c in ("D1", "D2")] == want, what="both devices' answers")
        assert host.audit("D1")[0] == 12 and host.audit("D2")[0] == 12
    finally:
        phone.quit()
        tablet.quit()


def one_writer_at_a_time(host):
    host.register("E1")
    # The answer sheet open on him: no session.
    assert host.cmd("hold", "E1") == "ok"
    assert host.cmd("open", "E1").startswith("error ")
    assert host.cmd("release") == "ok"
    url = host.open("E1")
    # One session at most, and the sheet cannot take him while it is open.
    assert host.cmd("open", "E1").startswith("error ")
    assert host.cmd("hold", "E1").startswith("refused ")
    host.cmd("release")
    host.cmd("end", "E1")
    assert host.cmd("hold", "E1") == "ok"
    host.cmd("release")
    assert url


if __name__ == "__main__":
    main([bad_answers_and_headers, refused_tokens, two_devices, one_writer_at_a_time])
