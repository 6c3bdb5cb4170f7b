#!/usr/bin/python3
# SPDX-License-Identifier: MIT
# Pictures of the page in headless Chromium: 375 px (a phone) and 1280 px (a desktop), light and
# dark, and 1280 px at 200% zoom, each as OUT/web_WIDTH_SCHEME.png; the README's picture is
# web_1280_light.png (copied to doc/web_page.png by `make web-screenshots`).
# Usage: web_screenshots.py PAGE OUT-FOLDER
import base64
import os
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "web"))
from devtools import browser  # noqa: E402

page, out = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
os.makedirs(out, exist_ok=True)
work = tempfile.mkdtemp(prefix="kvpriest-shots-")
chrome = browser(work)
try:
    chrome.page("Page.enable")
    # name, CSS width, height, pixel ratio (2: the zoom of 200%), colour scheme
    for name, width, height, ratio, scheme in [
            ("web_375_light", 375, 1400, 1, "light"), ("web_375_dark", 375, 1400, 1, "dark"),
            ("web_1280_light", 1280, 800, 1, "light"), ("web_1280_dark", 1280, 800, 1, "dark"),
            ("web_1280_zoom200_light", 640, 900, 2, "light")]:
        chrome.page("Emulation.setDeviceMetricsOverride", width=width, height=height, deviceScaleFactor=ratio,
                    mobile=width < 500)
        chrome.page("Emulation.setEmulatedMedia", features=[{"name": "prefers-color-scheme", "value": scheme}])
        chrome.page("Page.navigate", url="about:blank")
        chrome.page("Page.navigate", url="file://" + page)
        if not chrome.wait_for("document.documentElement.dataset.ready === 'yes'"):
            sys.exit("web_screenshots.py: the page did not get ready")
        chrome.pump(0.3)
        shot = chrome.page("Page.captureScreenshot", format="png")
        with open(os.path.join(out, name + ".png"), "wb") as f:
            f.write(base64.b64decode(shot["data"]))
        print(os.path.join(out, name + ".png"))
finally:
    chrome.close()
    shutil.rmtree(work, ignore_errors=True)
