#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The page's benchmark, in headless Chromium opened from file://:

  web_bench.py [BUILD]
      BUILD    the build folder (default build) whose web/kvpriest.html is measured (make web)

  - the page's size, against 1 MB;
  - the redraw after a change, over 100 changes of the spheres with the shipped database: from
    the change (a sphere's radio clicked) until the new index is in the page and laid out, timed
    with performance.now(); median and largest, against one frame (16 ms);
  - a database of 10 MB (the shipped one repeated): the index of a class with every sphere in
    its Text form, and the whole change of database (the check and the redraw), against 1 s.

Each figure is marked met or MISSED against its target. Any failure (no Chromium, the page not
built or not ready, an error in the page) is reported on stderr with exit status 1, and no
figure is printed.
"""
import os
import shutil
import statistics
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "web"))

PAGE_TARGET = 1 << 20
FRAME_MS = 16.0
LARGE_MS = 1000.0
CHANGES = 100

# 100 changes, each a sphere's radio clicked and the index redrawn as the page does it on the
# frame after the change; times in milliseconds.
REDRAWS = """
(() => {
  const times = [];
  for (let n = 0; n < %d; ++n) {
    const sphere = n %% 5, access = ['none', 'minor', 'major'][(n + 1) %% 3];
    const before = document.getElementById('index').textContent;
    const start = performance.now();
    document.getElementById('sphere-' + sphere + '-' + access).click();
    kvpriest.redraw();
    document.getElementById('index').offsetHeight;  // laid out
    times.push(performance.now() - start);
    if (!document.getElementById('error').hidden) throw new Error(document.getElementById('error').textContent);
  }
  return times;
})()
""" % CHANGES

LARGE = """
(() => {
  const piece = atob(document.getElementById('shipped-binary').textContent.trim());
  const bytes = new Uint8Array(10 << 20);
  for (let i = 0; i < bytes.length; ++i) bytes[i] = piece.charCodeAt(i % piece.length);
  for (const letter of ['A', 'E', 'F', 'W', 'C']) document.getElementById('sphere-' + 'AEFWC'.indexOf(letter) + '-major').checked = true;
  const start = performance.now();
  kvpriest.use_database(bytes, 'LARGE.TXT');
  kvpriest.redraw();
  const changed = performance.now() - start;
  const index_start = performance.now();
  const index = kvpriest.index_bytes('text');
  const indexed = performance.now() - index_start;
  if (!document.getElementById('error').hidden) throw new Error(document.getElementById('error').textContent);
  if (index.length < (5 << 20)) throw new Error('the index of the large database is only ' + index.length + ' bytes');
  return [indexed, changed, index.length];
})()
"""


def fail(message):
    sys.stderr.write("web_bench.py: " + message + "\n")
    sys.exit(1)


def mark(value, target):
    return "met" if value <= target else "MISSED"


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    page = os.path.abspath(os.path.join(build, "web", "kvpriest.html"))
    if not os.path.isfile(page):
        fail(page + " is missing: make web")
    if not shutil.which("chromium"):
        fail("chromium is missing (apt-get install chromium)")
    try:
        from devtools import browser
    except ImportError as e:
        fail("python3-websocket is missing (apt-get install python3-websocket): %s" % e)
    work = tempfile.mkdtemp(prefix="kvpriest-web-bench-")
    try:
        chrome = browser(work)
        try:
            chrome.page("Page.enable")
            chrome.page("Page.navigate", url="file://" + page)
            if not chrome.wait_for("document.documentElement.dataset.ready === 'yes'", 30):
                fail("the page did not get ready")
            redraws = chrome.evaluate(REDRAWS)
            indexed, changed, index_size = chrome.evaluate(LARGE)
        finally:
            chrome.close()
    except RuntimeError as e:
        fail(str(e))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    if len(redraws) != CHANGES:
        fail("%d redraws measured, not %d" % (len(redraws), CHANGES))

    size = os.path.getsize(page)
    median, largest = statistics.median(redraws), max(redraws)
    print("page size                      %9d bytes   target %d bytes     %s" % (size, PAGE_TARGET, mark(size, PAGE_TARGET)))
    print("redraw after a change, median  %9.2f ms      target %.0f ms (a frame) %s" % (median, FRAME_MS, mark(median, FRAME_MS)))
    print("redraw after a change, largest %9.2f ms      target %.0f ms (a frame) %s" % (largest, FRAME_MS, mark(largest, FRAME_MS)))
    print("10 MB database, index          %9.1f ms      target %.0f ms          %s   (%d bytes of index)"
          % (indexed, LARGE_MS, mark(indexed, LARGE_MS), index_size))
    print("10 MB database, check+redraw   %9.1f ms      target %.0f ms          %s" % (changed, LARGE_MS, mark(changed, LARGE_MS)))


main()
