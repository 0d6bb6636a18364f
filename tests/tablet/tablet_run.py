"""A whole run on a phone: 205 taps stored as tapped and scored as the same answers typed on the sheet; a
changed answer stored as a change; a reload at item 60 coming back at 61; the server stopped for a few
seconds in the middle losing nothing and storing nothing twice; the finish screen and the session's end."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from kelvra_tablet import Page, browser, main, wait_until  # noqa: E402


def value_for(item):
    # Every value, in no simple order, so that a shifted or reversed button shows in the answers.
    return (item * 5 + item // 7) % 6 + 1


def whole_run(host):
    host.register("A1")
    host.register("S1")
    url = host.open("A1")
    assert host.state("A1")[0] == "waiting"
    driver = browser(host, 360, 640)
    try:
        page = Page(driver)
        driver.get(url)
        page.wait_visible("intro")
        # The page names no examinee: neither his code nor his name is anywhere on it.
        body = driver.find_element("tag name", "body").text
        assert "A1" not in body and "آزمودني" not in body, body
        assert driver.find_element("id", "clinic").text == "درمانگاه آرام"
        assert driver.find_element("tag name", "html").get_attribute("dir") == "rtl"
        driver.find_element("id", "start").click()
        page.wait_item(1)
        captions = [b.text for b in page.options()]
        assert captions == ["کاملاً درست", "تقريباً درست", "اندکي درست", "بيشتر درست است تا غلط",
                            "تقريباً غلط", "کاملاً غلط"], captions
        assert [b.get_attribute("data-value") for b in page.options()] == ["6", "5", "4", "3", "2", "1"]
        assert all(b.size["height"] >= 48 for b in page.options())
        expected = {}
        item = 1
        while item <= 205:
            page.wait_item(item)
            if item == 30 and 28 not in changed:
                # Back twice: the stored answer shows chosen, and another tap changes it.
                driver.find_element("id", "back").click()
                page.wait_item(29)
                driver.find_element("id", "back").click()
                page.wait_item(28)
                assert page.chosen() == [str(value_for(28))], page.chosen()
                new = value_for(28) % 6 + 1
                page.tap(new)
                expected[28] = new
                changed.add(28)
                page.wait_item(29)
                driver.find_element("id", "next").click()
                item = 30
                continue
            if item == 100:
                # The server goes away for three seconds: taps go on, the page says it is cut off.
                assert host.cmd("pause", 3000) == "ok"
            page.tap(value_for(item))
            expected[item] = value_for(item)
            if item == 101:
                page.wait_visible("offline")
            if item == 60:
                wait_until(lambda: host.answers("A1")[:60].count("-") == 0, what="the first 60 answers stored")
                driver.refresh()
                page.wait_item(61)
                assert host.state("A1")[:2] == ["answering", "61"], host.state("A1")
            item += 1
        page.wait_visible("review")
        assert driver.find_elements("css selector", "#missing button") == []
        driver.find_element("id", "finish").click()
        page.wait_visible("done")
        want = "".join(str(expected[i]) for i in range(1, 206))
        assert host.answers("A1") == want
        # Each answer stored once: one row each, the change one more; all of the device and the examinee.
        rows, who = host.audit("A1")
        assert rows == 206, rows
        assert who == ["127.0.0.1|examinee"], who
        # The page's time on every item is stored with it.
        assert sorted(host.times("A1")) == list(range(1, 206))
        assert host.state("A1") == ["finished", "205", "205", "0"], host.state("A1")
        # The same answers typed on the paper sheet score the same.
        assert host.cmd("sheet", "S1", want) == "ok"
        assert host.answers("S1") == want
        scores = host.cmd("scores", "A1")
        assert scores == host.cmd("scores", "S1") and scores != "scores " + ",".join(["0"] * 16), scores
        # Finished, the address works no more, and with no session left the server stops listening.
        driver.refresh()
        assert driver.find_elements("id", "question") == []
        wait_until(lambda: host.cmd("listening") == "no", what="the server to stop")
    finally:
        driver.quit()


changed = set()

if __name__ == "__main__":
    main([whole_run])
