#!/usr/bin/python3
# SPDX-License-Identifier: MIT
# The page in headless Chromium, opened from file:// with the network off and driven through the
# DevTools protocol: the example class chosen with the controls, the index shown and every
# download compared with kvpriest-index's bytes; a profile opened and one saved back; a hostile
# spell database used, its problems listed and the page still working; no request made beyond
# the page's own file, and nothing reported against its Content-Security-Policy.
# Usage: page_chromium.py KVPRIEST-INDEX WEB-FOLDER DATABASE
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from devtools import browser  # noqa: E402

index_program, web, shipped = (os.path.abspath(a) for a in sys.argv[1:4])
page_path = os.path.join(web, "kvpriest.html")
failures = []


def check(condition, what):
    print(("ok - " if condition else "not ok - ") + what)
    if not condition:
        failures.append(what)
    return condition


def kvpriest_index(*arguments, cwd):
    run = subprocess.run([index_program, *arguments], cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    return run.returncode, run.stdout


def wait(chrome, expression, what, seconds=20):
    return check(chrome.wait_for(expression, seconds), what)


def wait_download(chrome, folder, name, seconds=20):
    path = os.path.join(folder, name)
    deadline = time.time() + seconds
    while time.time() < deadline:
        done = any(e.get("method") == "Browser.downloadProgress" and e["params"].get("state") == "completed"
                   and e["params"].get("guid") in chrome.download_guids.get(name, ()) for e in chrome.events)
        for e in chrome.events:
            if e.get("method") == "Browser.downloadWillBegin":
                chrome.download_guids.setdefault(e["params"]["suggestedFilename"], set()).add(e["params"]["guid"])
        if done and os.path.exists(path):
            with open(path, "rb") as f:
                data = f.read()
            os.remove(path)
            chrome.events = [e for e in chrome.events if not e.get("method", "").startswith("Browser.download")]
            chrome.download_guids.pop(name, None)
            return data
        chrome.pump(0.1)
    check(False, "the download of " + name + " came")
    return None


def shown_text(index_bytes):
    """The index as the page shows it: LF line ends, control bytes as a middle dot."""
    text = index_bytes.replace(b"\r\n", b"\n").decode("cp437")
    return "".join("\u00b7" if (ord(c) < 32 and c != "\n") or c == "\x7f" else c for c in text)


def click(chrome, selector):
    chrome.evaluate("document.querySelector(%s).click()" % json.dumps(selector))


def set_file(chrome, selector, path):
    document = chrome.page("DOM.getDocument")
    node = chrome.page("DOM.querySelector", nodeId=document["root"]["nodeId"], selector=selector)
    chrome.page("DOM.setFileInputFiles", nodeId=node["nodeId"], files=[path])


def main():
    work = tempfile.mkdtemp(prefix="kvpriest-page-")
    downloads = os.path.join(work, "downloads")
    os.mkdir(downloads)
    shutil.copy(shipped, os.path.join(work, "KVSPELLS.TXT"))
    chrome = browser(work)
    chrome.download_guids = {}
    try:
        chrome.page("Network.enable")
        chrome.page("Network.emulateNetworkConditions", offline=True, latency=0, downloadThroughput=-1,
                    uploadThroughput=-1)
        chrome.page("Log.enable")
        chrome.page("Runtime.enable")
        chrome.page("Page.enable")
        chrome.send("Browser.setDownloadBehavior", behavior="allow", downloadPath=downloads, eventsEnabled=True)
        chrome.page("Page.navigate", url="file://" + page_path)
        if not wait(chrome, "document.documentElement.dataset.ready === 'yes'", "the page is ready"):
            print(chrome.evaluate("document.body.innerText")[:2000])
            return

        policy = chrome.evaluate(
            "document.querySelector('meta[http-equiv=\"Content-Security-Policy\"]').content")
        check(policy.startswith("default-src 'none';") and not re.search(r"https?:|\*|data:|blob:", policy),
              "the Content-Security-Policy allows nothing external: " + policy[:60] + "...")

        # Sand Caller, Earth major and Fire minor, chosen with the controls: every sphere to none
        # first, the name typed.
        for sphere in range(5):
            click(chrome, "#sphere-%d-none" % sphere)
        chrome.evaluate("document.getElementById('class-name').select()")
        chrome.evaluate("document.getElementById('class-name').focus()")
        chrome.page("Input.insertText", text="Sand Caller")
        click(chrome, "#sphere-1-major")
        # Fire minor by the keyboard: a radio group moves with the arrow keys.
        chrome.evaluate("document.getElementById('sphere-2-none').focus()")
        chrome.page("Input.dispatchKeyEvent", type="keyDown", key="ArrowRight", code="ArrowRight",
                    windowsVirtualKeyCode=39)
        chrome.page("Input.dispatchKeyEvent", type="keyUp", key="ArrowRight", code="ArrowRight",
                    windowsVirtualKeyCode=39)
        check(chrome.evaluate("kvpriest.sphere_code()") == "Ef", "the controls make the sphere code Ef")
        status, expected = kvpriest_index("--database", "KVSPELLS.TXT", "--class", "Sand Caller", "--spheres", "Ef",
                                          cwd=work)
        check(status == 0, "kvpriest-index wrote the index")
        wait(chrome, "document.getElementById('index').textContent === %s" % json.dumps(shown_text(expected)),
                        "the shown index is kvpriest-index's")
        status, listing = kvpriest_index("--database", "KVSPELLS.TXT", "--class", "Sand Caller", "--spheres", "Ef",
                                         "--format", "json", cwd=work)
        spells = sum(1 for level in json.loads(listing)["levels"] for e in level["entries"] if e["kind"] == "spell")
        counts = chrome.evaluate("document.getElementById('counts').textContent")
        check(counts.startswith("%d spells in all" % spells), "the counts say %d spells: %s" % (spells, counts))

        # Every download against kvpriest-index, in the layout chosen on the page.
        click(chrome, "#columns-2")
        for button, name, arguments in [
                ("text", "SAND_CAL.TXT", ["--columns", "2"]), ("document", "SAND_CAL.DOC", ["--document", "--columns", "2"]),
                ("html", "SAND_CAL.html", ["--format", "html", "--columns", "2"]),
                ("markdown", "SAND_CAL.md", ["--format", "markdown"]), ("json", "SAND_CAL.json", ["--format", "json"]),
                ("csv", "SAND_CAL.csv", ["--format", "csv"])]:
            click(chrome, 'button[data-format="%s"]' % button)
            got = wait_download(chrome, downloads, name)
            status, wanted = kvpriest_index("--database", "KVSPELLS.TXT", "--class", "Sand Caller", "--spheres", "Ef",
                                            *arguments, cwd=work)
            check(got == wanted, "the %s download is kvpriest-index's bytes (%s)" % (button, name))
        click(chrome, "#columns-1")

        # A profile opened: its class on the controls and in the index; saved back in the same
        # format, which kvpriest-index reads as the same class.
        profile = os.path.join(work, "REED.KVP")
        with open(profile, "wb") as f:
            f.write(b"Priest of Reed\r\naWc\r\n")
        set_file(chrome, "#open-profile", profile)
        wait(chrome, "document.getElementById('class-name').value === 'Priest of Reed'", "the profile is opened")
        check(chrome.evaluate("kvpriest.sphere_code()") == "aWc", "the opened profile's spheres are on the controls")
        status, expected = kvpriest_index("--database", "KVSPELLS.TXT", profile, cwd=work)
        wait(chrome, "document.getElementById('index').textContent === %s" % json.dumps(shown_text(expected)),
                        "the opened profile's index is kvpriest-index's")
        click(chrome, "#save-profile")
        saved = wait_download(chrome, downloads, "PRIEST_O.KVP")
        check(saved == b"Priest of Reed\r\naWc\r\n", "the saved profile is in the program's format")

        # A hostile database: NUL bytes, code page 437 bytes, a 10 MB line, a script end tag.
        hostile = os.path.join(work, "HOSTILE.TXT")
        with open(hostile, "wb") as f:
            f.write(b"Level 1\r\n\r\n__ Null\x00Spell                      E              self\r\n"
                    b"__ \x82\x84\x94 Rune \xdb\xb0                     E F            touch\r\n"
                    b"</script><script>document.title='owned'</script>  E\r\n"
                    + b"E" * (10 << 20) + b"\r\n"
                    b"Level 2\r\n__ Last Spell                       E              sight\r\n")
        set_file(chrome, "#open-database", hostile)
        wait(chrome, "document.getElementById('status').textContent === 'Using HOSTILE.TXT.'",
                        "the hostile database is used", 60)
        status, report = kvpriest_index("--check", "--database", "HOSTILE.TXT", cwd=work)
        wanted_lines = [int(line.split(b":")[1]) for line in report.splitlines()[:-1]]
        shown = chrome.evaluate("Array.from(document.querySelectorAll('#problem-list li')).map((li) => li.textContent)")
        check(len(wanted_lines) > 0 and [int(re.match(r"line (\d+):", s).group(1)) for s in shown] == wanted_lines[:500],
              "the check's %d problems are listed with their line numbers" % len(wanted_lines))
        check(not chrome.evaluate("document.getElementById('problems').hidden"), "the problems are shown")
        check(chrome.evaluate("document.title") != "owned", "no script of the database ran")
        status, expected = kvpriest_index("--database", "HOSTILE.TXT", "--class", "Priest of Reed", "--spheres", "aWc",
                                          cwd=work)
        wait(chrome, "document.getElementById('index').textContent === %s" % json.dumps(shown_text(expected)),
                        "the hostile database's index is kvpriest-index's", 60)
        click(chrome, "#sphere-1-major")
        click(chrome, 'button[data-format="text"]')
        got = wait_download(chrome, downloads, "PRIEST_O.TXT", 60)
        status, wanted = kvpriest_index("--database", "HOSTILE.TXT", "--class", "Priest of Reed", "--spheres", "aEWc",
                                        cwd=work)
        check(got == wanted, "the page keeps working: a new class's download over the hostile database")
        shown = chrome.evaluate("document.getElementById('index').textContent")
        check(len(wanted) > 10 << 20 and 0 < len(shown) <= 1 << 18 and shown_text(wanted).startswith(shown)
              and shown.endswith("\n"), "a 10 MB index is shown in part, whole lines from its start")
        check("the downloads hold all of it" in chrome.evaluate("document.getElementById('counts').textContent"),
              "the counts say that the index is shown in part")
        check(chrome.evaluate("document.getElementById('error').hidden"), "no error is shown")

        # Print: the HTML form in a frame of its own, its style allowed by the policy.
        click(chrome, "#print")
        wait(chrome, "!!document.getElementById('print-frame')", "the print frame is made")
        chrome.pump(1.5)
        check(chrome.evaluate("getComputedStyle(document.getElementById('print-frame').contentDocument.body).maxWidth")
              not in (None, "none"), "the printed page has the HTML form's style")

        # The controls have labels; the page fits a phone, a desktop and 200% zoom without a
        # sideways scroll; dark is dark.
        check(chrome.evaluate("Array.from(document.querySelectorAll('input')).every((i) => i.labels.length > 0)"),
              "every control has its label")
        for width, ratio in [(375, 1), (1280, 1), (640, 2)]:
            chrome.page("Emulation.setDeviceMetricsOverride", width=width, height=800, deviceScaleFactor=ratio,
                        mobile=width < 500)
            chrome.pump(0.2)
            check(chrome.evaluate("document.documentElement.scrollWidth <= document.documentElement.clientWidth"),
                  "the page fits %d px at %d%% without a sideways scroll" % (width * ratio, ratio * 100))
        background = "getComputedStyle(document.body).backgroundColor"
        chrome.page("Emulation.setEmulatedMedia", features=[{"name": "prefers-color-scheme", "value": "light"}])
        light = chrome.evaluate(background)
        chrome.page("Emulation.setEmulatedMedia", features=[{"name": "prefers-color-scheme", "value": "dark"}])
        dark = chrome.evaluate(background)
        level = lambda colour: sum(int(n) for n in re.findall(r"\d+", colour)[:3])
        check(level(light) > 600 and level(dark) < 150, "light is light and dark is dark (%s, %s)" % (light, dark))

        # What was requested, and what the console said.
        requested = [e["params"]["request"]["url"] for e in chrome.events if e.get("method") == "Network.requestWillBeSent"]
        outside = [url for url in requested if not url.startswith("file://" + page_path) and not url.startswith("blob:")
                   and not url.startswith("data:") and url != "about:srcdoc"]
        check(outside == [], "no request beyond the page's own file: %s" % outside[:5])
        complaints = [e["params"]["entry"]["text"] for e in chrome.events
                      if e.get("method") == "Log.entryAdded" and e["params"]["entry"]["level"] in ("error", "warning")]
        complaints += [json.dumps(e["params"])[:300] for e in chrome.events if e.get("method") == "Runtime.exceptionThrown"]
        check(complaints == [], "no error, warning or policy violation in the console: %s" % complaints[:5])
    finally:
        chrome.close()
        shutil.rmtree(work, ignore_errors=True)


try:
    main()
except Exception as e:  # a failure of the harness is a failure of the test, said as such
    check(False, "the test ran: %s" % e)
sys.exit(1 if failures else 0)
