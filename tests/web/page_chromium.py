#!/usr/bin/python3
# SPDX-License-Identifier: MIT
# The page in headless Chromium, opened from file:// with the network off and driven through the
# DevTools protocol: the example class chosen with the controls, the index shown and every
# download compared with kvpriest-index's bytes; a profile opened and one saved back; a hostile
# spell database used, its problems listed and the page still working; no request made beyond
# the page's own file, and nothing reported against its Content-Security-Policy.
# Usage: page_chromium.py KVPRIEST-INDEX WEB-FOLDER DATABASE
import base64
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

import websocket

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


class browser:
    """Headless Chromium on a DevTools socket, with one page attached."""

    def __init__(self, work):
        self.work = work
        self.events = []
        self.next_id = 0
        profile = os.path.join(work, "chromium-profile")
        self.process = subprocess.Popen(
            ["chromium", "--headless=new", "--no-sandbox", "--disable-gpu", "--no-first-run",
             "--no-default-browser-check", "--disable-background-networking", "--disable-component-update",
             "--disable-sync", "--remote-debugging-port=0", "--user-data-dir=" + profile, "about:blank"],
            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        address = None
        deadline = time.time() + 30
        while time.time() < deadline:
            line = self.process.stderr.readline()
            if not line:
                break
            found = re.search(r"DevTools listening on (ws://\S+)", line)
            if found:
                address = found.group(1)
                break
        if not address:
            self.close()
            raise RuntimeError("Chromium gave no DevTools address")
        self.socket = websocket.create_connection(address, timeout=30, suppress_origin=True)
        targets = self.send("Target.getTargets")["targetInfos"]
        page = next(t for t in targets if t["type"] == "page")
        self.session = self.send("Target.attachToTarget", targetId=page["targetId"], flatten=True)["sessionId"]

    def send(self, method, session=None, **params):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params}
        if session:
            message["sessionId"] = session
        self.socket.send(json.dumps(message))
        while True:
            answer = json.loads(self.socket.recv())
            if answer.get("id") == self.next_id:
                if "error" in answer:
                    raise RuntimeError(method + ": " + json.dumps(answer["error"]))
                return answer.get("result", {})
            self.events.append(answer)

    def page(self, method, **params):
        return self.send(method, session=self.session, **params)

    def evaluate(self, expression):
        result = self.page("Runtime.evaluate", expression=expression, returnByValue=True, awaitPromise=True)
        if "exceptionDetails" in result:
            raise RuntimeError("in the page: " + json.dumps(result["exceptionDetails"])[:500])
        return result["result"].get("value")

    def pump(self, seconds):
        """Collects events for a while."""
        self.socket.settimeout(seconds)
        try:
            while True:
                self.events.append(json.loads(self.socket.recv()))
        except websocket.WebSocketTimeoutException:
            pass
        finally:
            self.socket.settimeout(30)

    def wait_for(self, expression, what, seconds=20):
        deadline = time.time() + seconds
        while time.time() < deadline:
            if self.evaluate(expression):
                return True
            self.pump(0.1)
        return check(False, "timed out waiting: " + what)

    def close(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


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
        if not chrome.wait_for("document.documentElement.dataset.ready === 'yes'", "the page is ready"):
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
        chrome.wait_for("document.getElementById('index').textContent === %s" % json.dumps(shown_text(expected)),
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
        chrome.wait_for("document.getElementById('class-name').value === 'Priest of Reed'", "the profile is opened")
        check(chrome.evaluate("kvpriest.sphere_code()") == "aWc", "the opened profile's spheres are on the controls")
        status, expected = kvpriest_index("--database", "KVSPELLS.TXT", profile, cwd=work)
        chrome.wait_for("document.getElementById('index').textContent === %s" % json.dumps(shown_text(expected)),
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
        chrome.wait_for("document.getElementById('status').textContent === 'Using HOSTILE.TXT.'",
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
        chrome.wait_for("document.getElementById('index').textContent === %s" % json.dumps(shown_text(expected)),
                        "the hostile database's index is kvpriest-index's", 60)
        click(chrome, "#sphere-1-major")
        click(chrome, 'button[data-format="text"]')
        got = wait_download(chrome, downloads, "PRIEST_O.TXT", 60)
        status, wanted = kvpriest_index("--database", "HOSTILE.TXT", "--class", "Priest of Reed", "--spheres", "aEWc",
                                        cwd=work)
        check(got == wanted, "the page keeps working: a new class's download over the hostile database")
        check(chrome.evaluate("document.getElementById('error').hidden"), "no error is shown")

        # Print: the HTML form in a frame of its own, its style allowed by the policy.
        click(chrome, "#print")
        chrome.wait_for("!!document.getElementById('print-frame')", "the print frame is made")
        chrome.pump(1.5)
        check(chrome.evaluate("getComputedStyle(document.getElementById('print-frame').contentDocument.body).maxWidth")
              not in (None, "none"), "the printed page has the HTML form's style")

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
