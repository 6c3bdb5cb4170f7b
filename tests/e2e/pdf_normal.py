#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# Prints a PDF file in a form that two renderings of the same printout share: every compressed
# stream inflated, the creation and modification dates left out, and with them what their length
# moves (stream lengths, the cross-reference table). Newer cairo keeps the dates in a compressed
# object stream, where no pattern on the file's bytes finds them. Usage: pdf_normal.py FILE
import re
import sys
import zlib


def inflate(match):
    body = match.group(1)
    try:
        body = zlib.decompress(body)
    except zlib.error:
        pass
    return b"stream\n" + body + b"\nendstream"


data = open(sys.argv[1], "rb").read()
data = re.sub(rb"stream\r?\n(.*?)\r?\nendstream", inflate, data, flags=re.S)
data = re.sub(rb"/(CreationDate|ModDate)\s*\(D:[^)]*\)", b"", data)
data = re.sub(rb"/Length\s+\d+(\s+0\s+R)?", b"/Length", data)
data = re.sub(rb"\d+\s+0\s+obj\s*\d+\s*endobj", b"", data)
data = re.sub(rb"\nxref\n.*", b"", data, flags=re.S)
data = re.sub(rb"/First\s+\d+", b"/First", data)
sys.stdout.buffer.write(data)
