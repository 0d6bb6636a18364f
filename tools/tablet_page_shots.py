"""Screenshots of the tablet page at phone and tablet sizes, taken by headless Chromium from Kelvra's own
server (the browser tests' Kelvra end). Usage: tablet_page_shots.py HOST_PROGRAM OUT_FOLDER"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "tablet"))
from kelvra_tablet import Host, Page, browser  # noqa: E402

SIZES = [(360, 640), (390, 844), (800, 1280), (1280, 800)]


def main():
    exe, out = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    os.makedirs(out, exist_ok=True)
    host = Host(exe)
    try:
        for n, (w, h) in enumerate(SIZES):
            code = "P%d" % n
            host.register(code)
            driver = browser(host, w, h)
            try:
                page = Page(driver)
                driver.get(host.open(code))
                page.wait_visible("intro")
                driver.save_screenshot(os.path.join(out, "page-%dx%d-intro.png" % (w, h)))
                driver.find_element("id", "start").click()
                for item in range(1, 12):
                    page.wait_item(item)
                    page.tap(item % 6 + 1)
                page.wait_item(12)
                driver.find_element("id", "back").click()
                page.wait_item(11)
                driver.save_screenshot(os.path.join(out, "page-%dx%d-item.png" % (w, h)))
                if n == 0:
                    host.cmd("pause", 4000)
                    page.tap(3)
                    page.wait_visible("offline")
                    driver.save_screenshot(os.path.join(out, "page-%dx%d-offline.png" % (w, h)))
                    driver.execute_script("document.getElementById('next').click();")
                for _ in range(200):
                    if page.visible("review"):
                        break
                    driver.find_element("id", "next").click()
                page.wait_visible("review")
                driver.save_screenshot(os.path.join(out, "page-%dx%d-review.png" % (w, h)))
                driver.find_element("id", "finish").click()
                page.wait_visible("done")
                driver.save_screenshot(os.path.join(out, "page-%dx%d-done.png" % (w, h)))
            finally:
                driver.quit()
    finally:
        host.close()
    print("page screenshots in", out)


if __name__ == "__main__":
    main()
