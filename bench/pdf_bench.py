#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The PDF filter's benchmark: kvpriest-pdf on printer streams of about 1,000 and 8,000 pages in
both layouts, measured from outside, against groff -Tpdf on the same text where groff is there.

  pdf_bench.py [BUILD [RUNS]] [--against FILTER] [--long-pages PAGES]
      BUILD    the build folder (default build): its bin/kvpriest-index makes the streams, its
               installation/kvpriest-pdf renders them, each run started by its
               kvpriest_measured_run (bench/measured_run.cpp)
      RUNS     timed runs of each command, interleaved (default 5)
      FILTER   another kvpriest-pdf (an earlier build): each stream's PDF from both must read
               back the same in pdftotext -bbox (every word and its page, its box within
               0.01 pt: the glyphs of one face are drawn together, their positions rounded)
      PAGES    the length of the one long run, ASCII Text, whose peak memory is measured
               against its own target (default 200,000; 0 leaves it out)

The streams are the index's own printer form (kvpriest-index --printer into a plain file) for a
class with access to every sphere, over the shipped database with each level's spells repeated
until the index fills the pages. Each run is a child of kvpriest_measured_run: its wall time
from start to exit, and its peak resident memory from wait4() (for groff, the largest of its
processes). Figures are medians, with the spread over
the runs; each is marked met or MISSED against its target.

Any failure (a program missing, an exit status other than 0, anything on standard error, a PDF
that pdfinfo refuses or with another page count, PDFs that differ from FILTER's) is reported on
stderr with exit status 1, and no figure is printed.
"""
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile

PAGE_TARGETS = (1000, 8000)
RSS_TARGET_KB = 25 * 1024  # at any length
PAGES_PER_SECOND_TARGET = 800  # at 1,000 pages
DOCUMENT_TARGET = 1.2  # the Document form's time, at most this times the ASCII Text form's
LONG_PAGES = 200000
LONG_RSS_TARGET_KB = 12 * 1024  # peak memory of the long run
TARGET_PAGES_FOR_RATE = 1000
CLASS_NAME, SPHERES = "Bench Caller", "AEFWC"  # every spell of the database is listed
CALIBRATION_REPEATS = 100
LINES_PER_PAGE = 64  # A4, as the filter lays it out
RUN_TIMEOUT_S = 600
MEASURED_RUN = None  # BUILD/kvpriest_measured_run, set in main()


def fail(message):
    print(f"pdf_bench: {message}", file=sys.stderr)
    sys.exit(1)


def repeated_database(shipped, repeats):
    """The shipped database with the spell lines of each level repeated `repeats` times (the
    empty line under each Level line is kept once)."""
    with open(shipped, "rb") as f:
        lines = f.read().split(b"\r\n")
    if lines and lines[-1] == b"":
        lines.pop()  # the last line's end
    out, body, after_level = [], [], False
    for line in lines:
        if line.startswith(b"Level"):
            out += body * repeats + [line]
            body, after_level = [], True
        elif after_level and line == b"":
            out.append(line)
            after_level = False
        else:
            body.append(line)
            after_level = False
    out += body * repeats
    return b"".join(line + b"\r\n" for line in out)


def printer_stream(index, folder, repeats, document):
    """The index's printer form over the database repeated `repeats` times, as a file."""
    database = os.path.join(folder, f"KVSPELLS-{repeats}.TXT")
    if not os.path.exists(database):
        shipped = os.path.join(os.path.dirname(index), "..", "installation", "DATA", "KVSPELLS.TXT")
        with open(database, "wb") as f:
            f.write(repeated_database(shipped, repeats))
    layout = "document" if document else "text"
    stream = os.path.join(folder, f"{layout}-{repeats}.printer")
    if os.path.exists(stream):
        os.unlink(stream)
    command = [index, "--database", database, "--class", CLASS_NAME, "--spheres", SPHERES, "--printer"]
    if document:
        command.insert(1, "--document")
    result = subprocess.run(command, env=dict(os.environ, KVPRIEST_PRINTER=stream), capture_output=True)
    if result.returncode != 0 or not os.path.getsize(stream):
        fail(f"{' '.join(command)}: exit status {result.returncode}: {result.stderr.decode(errors='replace')}")
    return stream


def pdf_pages(pdf):
    result = subprocess.run(["pdfinfo", pdf], capture_output=True, text=True)
    if result.returncode != 0:
        fail(f"pdfinfo refuses {pdf}: {result.stderr.strip()}")
    for line in result.stdout.splitlines():
        if line.startswith("Pages:"):
            return int(line.split()[1])
    fail(f"pdfinfo gives no page count for {pdf}")


def run(command, stdin_path, stdout_path):
    """One run through kvpriest_measured_run: (seconds, peak resident kB); any failure ends the
    benchmark."""
    result = subprocess.run([MEASURED_RUN, stdin_path, stdout_path] + command, capture_output=True,
                            env=dict(os.environ, LANG="C", KVPRIEST_PAPER="a4"), timeout=RUN_TIMEOUT_S)
    figures = result.stdout.split()
    if result.returncode != 0 or len(figures) != 3:
        fail(f"kvpriest_measured_run {' '.join(command)}: {result.stderr.decode(errors='replace').strip()}")
    seconds, rss_kb, status = float(figures[0]), int(figures[1]), int(figures[2])
    if status != 0 or result.stderr:
        fail(f"{' '.join(command)} < {stdin_path}: exit status {status}: "
             f"{result.stderr.decode(errors='replace').strip()}")
    if not os.path.getsize(stdout_path):
        fail(f"{' '.join(command)} < {stdin_path}: no output")
    return seconds, rss_kb


def groff_input(stream, out_path):
    """The text of an ASCII Text printer stream as groff input: its lines unfilled in Courier on
    A4, a page for each of the filter's pages (64 lines, or a form feed)."""
    with open(stream, "rb") as f:
        text = f.read().decode("cp437")
    lines = [".pl 11.69i", ".po 0.25i", ".ll 8i", ".nf", ".ft CR", ".ps 10", ".vs 12p", ".sp 0.5i"]
    on_page = 0
    for page_number, page in enumerate(text.split("\f")):
        rows = page.split("\n")
        for row in rows:
            if on_page == LINES_PER_PAGE:
                lines += [".bp", ".sp 0.5i"]
                on_page = 0
            escaped = row.replace("\\", "\\e")
            lines.append("\\&" + escaped if escaped[:1] in (".", "'") else escaped)
            on_page += 1
        if page_number < text.count("\f"):
            lines += [".bp", ".sp 0.5i"]
            on_page = 0
    with open(out_path, "w", encoding="latin-1", errors="replace") as f:
        f.write("\n".join(lines) + "\n")


def bbox_text(filter_path, stream, folder):
    pdf = os.path.join(folder, "compare.pdf")
    run([filter_path], stream, pdf)
    result = subprocess.run(["pdftotext", "-bbox", pdf, "-"], capture_output=True, text=True)
    if result.returncode != 0:
        fail(f"pdftotext -bbox refuses the PDF of {filter_path}")
    # Every word with its box, page by page; the head (with the creation date) left out.
    return "\n".join(line for line in result.stdout.splitlines() if "<meta" not in line)


BOX_NUMBER = re.compile(r'(x|y)(Min|Max)="(-?[0-9.]+)"')
POSITION_TOLERANCE = 0.01  # points: how far a word may move between two builds and count as in place


def box_shift(old, new):
    """The largest move of a word's box between two pdftotext -bbox texts (in points), or None
    where they differ otherwise: another word, page or line, or another number of them."""
    old_lines = old.splitlines()
    new_lines = new.splitlines()
    if len(old_lines) != len(new_lines):
        return None
    shift = 0.0
    for a, b in zip(old_lines, new_lines):
        if BOX_NUMBER.sub("", a) != BOX_NUMBER.sub("", b):
            return None
        for x, y in zip(BOX_NUMBER.finditer(a), BOX_NUMBER.finditer(b)):
            shift = max(shift, abs(float(x.group(3)) - float(y.group(3))))
    return shift


def spread(values, scale=1.0, digits=0):
    return f"{min(values) * scale:,.{digits}f}-{max(values) * scale:,.{digits}f}"


def main():
    arguments = sys.argv[1:]
    against = None
    if "--against" in arguments:
        at = arguments.index("--against")
        if at + 1 >= len(arguments):
            fail("--against needs a FILTER")
        against = arguments[at + 1]
        del arguments[at:at + 2]
    long_pages = LONG_PAGES
    if "--long-pages" in arguments:
        at = arguments.index("--long-pages")
        if at + 1 >= len(arguments) or not arguments[at + 1].isdigit():
            fail("--long-pages needs a number of pages")
        long_pages = int(arguments[at + 1])
        del arguments[at:at + 2]
    build = arguments[0] if arguments else "build"
    runs = int(arguments[1]) if len(arguments) > 1 else 5
    index = os.path.join(build, "bin", "kvpriest-index")
    filter_path = os.path.join(build, "installation", "kvpriest-pdf")
    global MEASURED_RUN
    MEASURED_RUN = os.path.join(build, "kvpriest_measured_run")
    for path in (index, filter_path, MEASURED_RUN) + ((against,) if against else ()):
        if not os.access(path, os.X_OK):
            fail(f"no program at {path} (build first)")
    for tool in ("pdfinfo", "pdftotext"):
        if not shutil.which(tool):
            fail(f"{tool} is not installed (poppler-utils)")
    groff = shutil.which("groff")
    if groff and subprocess.run([groff, "-Tpdf"], input=b"x\n", capture_output=True).returncode != 0:
        groff = None  # groff-base alone has no PDF device

    folder = tempfile.mkdtemp(prefix="kvpriest-pdf-bench-")
    try:
        # How many pages one repeat of the database makes, then the repeats for each target.
        sample = printer_stream(index, folder, CALIBRATION_REPEATS, True)
        run([filter_path], sample, os.path.join(folder, "sample.pdf"))
        pages_per_repeat = pdf_pages(os.path.join(folder, "sample.pdf")) / CALIBRATION_REPEATS

        cases = []  # (name, command, input, output, pages, target pages, input bytes)
        empty = os.path.join(folder, "empty.printer")
        open(empty, "wb").close()
        run([filter_path], empty, os.path.join(folder, "empty.pdf"))
        cases.append(("kvpriest-pdf, an empty stream (its start: the fonts)", [filter_path], empty,
                      os.path.join(folder, "empty.pdf"), pdf_pages(os.path.join(folder, "empty.pdf")), 0, 0))
        for target in PAGE_TARGETS:
            repeats = round(target / pages_per_repeat)
            for document in (False, True):
                layout = "Document" if document else "ASCII Text"
                stream = printer_stream(index, folder, repeats, document)
                output = os.path.join(folder, f"{layout[:3]}-{target}.pdf")
                run([filter_path], stream, output)  # untimed: the stream in the page cache
                pages = pdf_pages(output)
                if against:
                    shift = box_shift(bbox_text(against, stream, folder), bbox_text(filter_path, stream, folder))
                    if shift is None or shift > POSITION_TOLERANCE:
                        fail(f"the {layout} PDF of {pages} pages differs from {against}'s (pdftotext -bbox, "
                             f"words within {POSITION_TOLERANCE} pt)")
                cases.append((f"kvpriest-pdf, {layout}", [filter_path], stream, output, pages, target,
                              os.path.getsize(stream)))
                if groff and not document:
                    troff = os.path.join(folder, f"groff-{target}.tr")
                    groff_input(stream, troff)
                    groff_output = os.path.join(folder, f"groff-{target}.pdf")
                    run([groff, "-Tpdf"], troff, groff_output)
                    cases.append(("groff -Tpdf, same text", [groff, "-Tpdf"], troff, groff_output,
                                  pdf_pages(groff_output), target, os.path.getsize(troff)))

        measured = {i: [] for i in range(len(cases))}
        for round_number in range(runs):
            # Each round in another order, so that no command always follows the same one.
            for k in range(len(cases)):
                i = (k + round_number) % len(cases)
                name, command, stream, output, pages, _, _ = cases[i]
                measured[i].append(run(command, stream, output))
                if pdf_pages(output) != pages:
                    fail(f"{name}: {pdf_pages(output)} pages where the first run made {pages}")

        # One long run: its peak memory, and a PDF that pdfinfo and pdftotext still read whole.
        long_run = None
        if long_pages:
            stream = printer_stream(index, folder, round(long_pages / pages_per_repeat), False)
            output = os.path.join(folder, "long.pdf")
            seconds, rss_kb = run([filter_path], stream, output)
            pages = pdf_pages(output)
            last = subprocess.run(["pdftotext", "-f", str(pages), "-l", str(pages), output, "-"],
                                  capture_output=True, text=True)
            if last.returncode != 0 or not last.stdout.strip():
                fail(f"pdftotext cannot read the last of the long PDF's {pages} pages")
            long_run = (pages, seconds, rss_kb, os.path.getsize(stream), os.path.getsize(output))
            os.unlink(stream)
            os.unlink(output)
    finally:
        shutil.rmtree(folder, ignore_errors=True)

    print(f"medians of {runs} interleaved runs (spread in brackets); A4; peak resident memory from wait4()")
    if against:
        print(f"every stream's PDF reads back as {against}'s in pdftotext -bbox (words within "
              f"{POSITION_TOLERANCE} pt)")
    if not groff:
        print("groff -Tpdf is not installed (apt-get install groff): no peer")
    for i, (name, _, _, _, pages, target, input_bytes) in enumerate(cases):
        seconds = [s for s, _ in measured[i]]
        rss = [kb for _, kb in measured[i]]
        rate = [pages / s for s in seconds]
        median_rss, median_rate = statistics.median(rss), statistics.median(rate)
        ours = name.startswith("kvpriest-pdf")
        rss_verdict = ""
        if ours:  # every run within the target, not only the median
            rss_verdict = f" (target at most 25 MB in every run: {'met' if max(rss) <= RSS_TARGET_KB else 'MISSED'})"
        rate_verdict = ""
        if ours and target == TARGET_PAGES_FOR_RATE:
            verdict = "met" if median_rate >= PAGES_PER_SECOND_TARGET else "MISSED"
            rate_verdict = f" (target at least {PAGES_PER_SECOND_TARGET}: {verdict})"
        if target == 0:
            print(f"{name}:")
            print(f"  {statistics.median(seconds) * 1000:.1f} ms [{spread(seconds, 1000, 1)}]")
        else:
            print(f"{name}, {pages:,} pages ({input_bytes / 1e6:.1f} MB in):")
            print(f"  {statistics.median(seconds):.3f} s [{spread(seconds, 1, 3)}], "
                  f"{median_rate:,.0f} pages/s [{spread(rate)}]{rate_verdict}")
        print(f"  peak resident {median_rss / 1024:.1f} MB [{spread(rss, 1 / 1024, 1)}]{rss_verdict}")
    # The Document form against the ASCII Text form of the same spells: the median of the ratios
    # within each round.
    for target in PAGE_TARGETS:
        by_layout = {}
        for i, (name, _, _, _, pages, case_target, _) in enumerate(cases):
            if case_target == target and name.startswith("kvpriest-pdf"):
                by_layout[name.split(", ")[1]] = (pages, [s for s, _ in measured[i]])
        text_pages, text_seconds = by_layout["ASCII Text"]
        document_pages, document_seconds = by_layout["Document"]
        ratios = [d / t for d, t in zip(document_seconds, text_seconds)]
        ratio = round(statistics.median(ratios), 2)
        verdict = "met" if ratio <= DOCUMENT_TARGET else "MISSED"
        print(f"Document ({document_pages:,} pages) against ASCII Text ({text_pages:,} pages): {ratio:.2f}x "
              f"[{min(ratios):.2f}x-{max(ratios):.2f}x] (target at most {DOCUMENT_TARGET}x: {verdict})")
    if long_run:
        pages, seconds, rss_kb, stream_bytes, pdf_bytes = long_run
        verdict = "met" if rss_kb <= LONG_RSS_TARGET_KB else "MISSED"
        print(f"kvpriest-pdf, ASCII Text, {pages:,} pages ({stream_bytes / 1e6:,.0f} MB in, {pdf_bytes / 1e6:,.0f} MB "
              f"out), one run: {seconds:.1f} s, peak resident {rss_kb / 1024:.1f} MB "
              f"(target at most {LONG_RSS_TARGET_KB // 1024} MB: {verdict}); pdfinfo and pdftotext read it")


if __name__ == "__main__":
    main()
