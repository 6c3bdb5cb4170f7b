#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# Puts the page together: the template with its style, script, WebAssembly core and shipped
# database inlined, and a Content-Security-Policy that allows nothing external: each inline
# script and style by its hash (the HTML export's own style too, which Print shows), the core's
# WebAssembly compiled from the page's bytes, and nothing else at all.
# Usage: assemble.py WEB-SOURCE-FOLDER DATABASE CORE-JS CORE-WASM VERSION OUT-HTML
import base64
import hashlib
import os
import re
import subprocess
import sys


def fail(message):
    sys.stderr.write("assemble.py: " + message + "\n")
    sys.exit(1)


def source_hash(text):
    return "'sha256-" + base64.b64encode(hashlib.sha256(text.encode("utf-8")).digest()).decode("ascii") + "'"


def export_style(web, database, core_js, core_wasm):
    """The <style> text of the HTML export, as the core writes it."""
    script = (
        "const core = require(process.argv[1]);"
        "const fs = require('fs');"
        "core.load(process.argv[2], process.argv[3]).then((c) => {"
        "  c.set_database(fs.readFileSync(process.argv[4]), 'KVSPELLS.TXT');"
        "  process.stdout.write(c.index('Class', 'A', 'html'));"
        "}).catch((e) => { console.error(e); process.exit(1); });"
    )
    page = subprocess.run(["node", "-e", script, os.path.join(web, "core_node.js"), core_js, core_wasm, database],
                          check=True, stdout=subprocess.PIPE).stdout.decode("utf-8")
    found = re.search(r"<style>(.*?)</style>", page, re.S)
    if not found:
        fail("the HTML export has no <style> block")
    return found.group(1)


def main():
    if len(sys.argv) != 7:
        fail("usage: assemble.py WEB-SOURCE-FOLDER DATABASE CORE-JS CORE-WASM VERSION OUT-HTML")
    web, database, core_js, core_wasm, version, out = sys.argv[1:]
    read = lambda name: open(name, encoding="utf-8").read()
    template = read(os.path.join(web, "page.html"))
    style = read(os.path.join(web, "page.css"))
    script = read(os.path.join(web, "page.js"))
    core = read(core_js)
    # Nothing inlined may end the element it stands in.
    for name, text in (("page.css", style), ("page.js", script), (core_js, core)):
        if re.search(r"</(script|style)", text, re.I):
            fail(name + " holds an end tag of script or style: it cannot be inlined")
    core_binary = base64.b64encode(open(core_wasm, "rb").read()).decode("ascii")
    shipped = base64.b64encode(open(database, "rb").read()).decode("ascii")
    policy = "; ".join([
        "default-src 'none'",
        "script-src " + source_hash(core) + " " + source_hash(script) + " 'wasm-unsafe-eval'",
        "style-src " + source_hash(style) + " " + source_hash(export_style(web, database, core_js, core_wasm)),
        "base-uri 'none'",
        "form-action 'none'",
    ])
    values = {"CSP": policy, "STYLE": style, "VERSION": version, "CORE_BINARY": core_binary,
              "SHIPPED_DATABASE": shipped, "CORE": core, "SCRIPT": script}
    # One pass, so that no inlined text is searched for placeholders.
    page = re.sub(r"@([A-Z_]+)@", lambda m: values[m.group(1)] if m.group(1) in values else m.group(0), template)
    partial = out + ".partial"
    with open(partial, "w", encoding="utf-8") as f:
        f.write(page)
    os.replace(partial, out)


main()
