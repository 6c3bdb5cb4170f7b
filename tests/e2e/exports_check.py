#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Checks of kvpriest-index's exports, for the end-to-end tests.

selection INDEX WORK ROUNDS
    Random databases and classes: a model of the index's reading and selection, written here
    from the database's rules, must give the text form byte for byte; the JSON form must list
    the model's levels and entries in its order, with each entry's fields and admitting spheres;
    the CSV form, read back by the csv module, the model's spells.
forms INDEX WORK DATABASE CLASS CODE [CMARK]
    One database and class: the JSON is parsed, and the HTML page (parsed as HTML), the Markdown
    (rendered by cmark, when given) and the CSV must show exactly its texts; no control character
    and no markup of the database's comes out as anything but text.
blanks INDEX WORK
    Names that start with blanks: every export lists them without those blanks, and alike.
schema SCHEMA FILE...
    Each JSON file validates against the JSON Schema (draft 2020-12) given.
long DATABASE
    Writes a database of 80 levels of one to six spells each, every one of them major Earth.
pages PDF...
    A printed HTML page: no page ends with a level's heading (it stays with its first spells).
Every JSON document that selection and forms parse is also kept in WORK as json_PID_N.json, for
schema to validate. Prints what differs and exits with 1 on the first fault.
"""

import concurrent.futures
import csv
import html.parser
import io
import json
import os
import random
import subprocess
import sys

LINE_LIMIT = 254
SPHERES = "AEFWC"
SPHERE_NAMES = {"A": "air", "E": "earth", "F": "fire", "W": "water", "C": "cosmos"}
DASH = " \u2014 "


def fail(message):
    print(message)
    sys.exit(1)


kept_documents = 0


def parsed_json(raw, work):
    """A JSON export parsed, and kept in the work folder for the schema check."""
    global kept_documents
    with open(f"{work}/json_{os.getpid()}_{kept_documents}.json", "wb") as f:
        f.write(raw)
    kept_documents += 1
    return json.loads(raw.decode("utf-8"))


def run(index, arguments, cwd):
    done = subprocess.run([index] + arguments, cwd=cwd, capture_output=True)
    if done.returncode != 0 or done.stderr:
        fail(f"kvpriest-index {' '.join(arguments)}: exit {done.returncode}, {done.stderr!r}")
    return done.stdout


# ---- The model of the index -------------------------------------------------------------------

def reads(data):
    """The database as the index reads it: CR dropped, Ctrl-Z ends it, reads of at most 254
    characters, the line feed counted; each read with the physical line it began on."""
    data = data.replace(b"\r", b"").split(b"\x1a")[0]
    number, begins = 0, True
    for line in data.splitlines(keepends=True):
        while line:
            piece, line = line[:LINE_LIMIT], line[LINE_LIMIT:]
            number += begins
            begins = piece.endswith(b"\n")
            yield number, piece


def access_of(code):
    access = {}
    for ch in code:
        upper = ch.upper() if "a" <= ch <= "z" else ch
        minor = "a" <= ch <= "z"
        if not minor:
            access[upper] = "major"
        else:
            access.setdefault(upper, "minor")
    return access


def trimmed(text):
    return text.strip(b" ")


def model(data, code, underline):
    """What the index lists: (level, heading line, entries) with the JSON's fields."""
    access = access_of(code)
    letters = list(dict.fromkeys(access))
    levels, level = [], 0
    current = None
    for number, piece in reads(data):
        if b"Level" in piece:
            level += 1
            current = {"level": level, "heading": piece.rstrip(b"\n").strip(b" "), "line": number,
                       "raw": piece, "entries": []}
            levels.append(current)
            continue
        if len(piece) <= 2 or not code:
            continue
        is_underline = len(piece) > 34 and piece[34:35] == b"_"
        field = piece[36:47].decode("latin-1")
        admitting = [(u, access[u]) for u in letters
                     if u in field and (access[u] == "major" or level <= 3)]
        if not admitting and not (is_underline and underline):
            continue
        if is_underline and not underline:
            continue
        if current is None:
            current = {"level": 0, "heading": None, "line": None, "raw": b"", "entries": []}
            levels.append(current)
        text = piece.rstrip(b"\n")
        entry = {"kind": "underline" if is_underline else "spell", "line": number, "raw": piece,
                 "text": text, "name": b"", "spheres": "", "reversible": b"(R)" in piece, "rest": b"",
                 "admitted_by": []}
        if not is_underline:
            start = 3  # blanks before the name are no part of it
            while start < min(len(text), 36) and text[start:start + 1] == b" ":
                start += 1
            end = text.find(b"  ", start)
            end = 36 if end < 0 or end > 36 else end
            entry["name"] = trimmed(text[start:end]) if end > start else b""
            entry["spheres"] = "".join(dict.fromkeys(ch for ch in text[36:47].decode("latin-1") if ch in SPHERES))
            entry["rest"] = trimmed(text[47:])
            entry["admitted_by"] = [{"sphere": SPHERE_NAMES.get(u), "letter": u, "access": a} for u, a in admitting]
        else:
            entry["reversible"] = False
        current["entries"].append(entry)
    return levels


# The code page's glyphs for the bytes below 32 and for 127; above 127 Python's cp437 agrees.
LOW_GLYPHS = ("\u0020\u263A\u263B\u2665\u2666\u2663\u2660\u2022\u25D8\u25CB\u25D9\u2642\u2640\u266A\u266B\u263C"
              "\u25BA\u25C4\u2195\u203C\u00B6\u00A7\u25AC\u21A8\u2191\u2193\u2192\u2190\u221F\u2194\u25B2\u25BC")


def as_utf8(data):
    return "".join(LOW_GLYPHS[b] if b < 32 else "\u2302" if b == 127 else bytes([b]).decode("cp437") for b in data)


def text_form(levels, class_name, data, code, underline):
    """The one-column ASCII Text form with LF line ends, as the model has it."""
    out = class_name.encode() + b" Spells" + b"\n" * 5
    for level in levels:
        if level["level"] > 0:
            out += level["raw"] + b"\n"
        for entry in level["entries"]:
            out += entry["raw"]
    return out


def as_json(levels):
    shown = []
    for level in levels:
        shown.append({
            "level": level["level"],
            "heading": None if level["heading"] is None else as_utf8(level["heading"]),
            "line": level["line"],
            "entries": [{"kind": e["kind"], "line": e["line"], "name": as_utf8(e["name"]), "spheres": e["spheres"],
                         "reversible": e["reversible"], "rest": as_utf8(e["rest"]), "admitted_by": e["admitted_by"],
                         "text": as_utf8(e["text"])} for e in level["entries"]],
        })
    return shown


# ---- Random databases -------------------------------------------------------------------------

WORDS = ["Sand", "Ember", "Ward", "Gust", "Veil", "Brine", "Knot", "Chorus", "of", "the", "Deep", "Lantern",
         "Cinder", "Pebble", "R&D", "\"Quoted\"", "Comma,", "<b>", "Caf\x82", "\x9c5", "1.", "-", "*x*"]
FIELD = "AEFWCaefwc /,X"


def random_name(r):
    return " ".join(r.choice(WORDS) for _ in range(r.randint(1, 4)))[:31].strip()


def random_database(r):
    lines = []
    for _ in range(r.randint(0, 3)):  # entries before the first Level line
        lines.append(random_entry(r))
    for level in range(1, r.randint(1, 9)):
        lines.append(r.choice([f"Level {level}", f"Level {level} spells", f"\x0cLevel {level}", "  Level  "]))
        for _ in range(r.randint(0, 12)):
            kind = r.random()
            if kind < 0.08:
                lines.append("_" * r.choice([35, 40, 50]))
            elif kind < 0.12:
                lines.append(r.choice(["", "x", "xy", "xyz"]))
            elif kind < 0.14:
                lines.append(random_entry(r) + " long" * r.randint(50, 70))  # continued by the next read
            elif kind < 0.16:
                lines.append(random_entry(r)[:r.randint(3, 46)])  # ends before the sphere field does
            elif kind < 0.19:
                lines.append(random_entry(r, tight=True))  # no pair of spaces before the sphere field
            else:
                lines.append(random_entry(r))
    ending = r.choice(["\r\n", "\n"])
    data = ending.join(lines)
    if r.random() < 0.5:
        data += ending
    return data.encode("latin-1")


def random_entry(r, tight=False):
    name = random_name(r)
    if tight:
        name = (name.replace(" ", "-") + "-Tight" * 7)[:33]
    field = "".join(r.choice(FIELD) for _ in range(r.randint(0, 11)))
    rest = r.choice(["", "(R)", "(R) touch", "self", "30 yd, 1 round", "\"x\", <i>y</i> & z"])
    return ("__ " + name).ljust(36)[:36] + field.ljust(11) + rest


def random_code(r):
    spheres = r.sample(SPHERES, r.randint(1, 5))
    return "".join(s if r.random() < 0.5 else s.lower() for s in spheres)


def check_selection(index, work, rounds):
    r = random.Random(2419)
    spells = 0
    cases = []
    for round_number in range(rounds):
        data = random_database(r)
        code = random_code(r)
        underline = r.random() < 0.7
        database = f"{work}/random_{round_number}.txt"
        with open(database, "wb") as f:
            f.write(data)
        arguments = ["--database", database, "--class", "Random Class", "--spheres", code]
        if not underline:
            arguments.append("--no-underline")
        cases.append((round_number, data, code, underline, database, arguments))

    # kvpriest-index's three forms of each round, a few rounds at a time (a run spends most of its
    # time starting the program); checked in order.
    def forms_of(case):
        return [run(index, case[5] + form, work) for form in (["--lf"], ["--format", "json"], ["--format", "csv"])]

    with concurrent.futures.ThreadPoolExecutor(4) as pool:
        for case, forms in zip(cases, pool.map(forms_of, cases)):
            spells += check_round(*case[:5], *forms, work)
    if spells < rounds:
        fail(f"only {spells} spells listed in {rounds} rounds: the databases test little")
    print(f"{rounds} random databases, {spells} spells listed")


def check_round(round_number, data, code, underline, database, text, json_raw, raw, work):
    """One round of check_selection: the three forms against the model; the spells listed."""
    where = f"round {round_number} (code {code}, underline {underline}, {database})"
    levels = model(data, code, underline)

    if text != text_form(levels, "Random Class", data, code, underline):
        fail(f"{where}: the model is not the index's own text form")

    document = parsed_json(json_raw, work)
    wanted = {"name": "Random Class", "sphere_code": code,
              "access": {SPHERE_NAMES[s]: access_of(code).get(s, "none") for s in SPHERES}}
    if document["format"] != "kvpriest-index" or document["version"] != 1 or list(document)[:2] != ["format", "version"]:
        fail(f"{where}: the document does not begin with its format and version: {list(document)[:3]}")
    if document["class"] != wanted:
        fail(f"{where}: class {document['class']} is not {wanted}")
    if document["database"] != database or document["underline"] != underline:
        fail(f"{where}: database {document['database']}, underline {document['underline']}")
    shown = as_json(levels)
    if document["levels"] != shown:
        for got, expected in zip(document["levels"], shown):
            if got != expected:
                fail(f"{where}: level\n  {got}\nis not\n  {expected}")
        fail(f"{where}: {len(document['levels'])} levels, not {len(shown)}")

    rows = list(csv.reader(io.StringIO(raw.decode("utf-8"), newline="")))
    if not raw.endswith(b"\r\n") or b"\n" in raw.replace(b"\r\n", b""):
        fail(f"{where}: CSV rows do not all end with CR LF")
    expected_rows = [["level", "name", "spheres", "reversible", "rest", "line"]]
    for level in shown:
        for e in level["entries"]:
            if e["kind"] == "spell":
                expected_rows.append([str(level["level"]), e["name"], e["spheres"],
                                      "true" if e["reversible"] else "false", e["rest"], str(e["line"])])
    if rows != expected_rows:
        fail(f"{where}: CSV rows\n  {rows}\nare not\n  {expected_rows}")
    return len(expected_rows) - 1


# ---- The forms of one database ----------------------------------------------------------------

class page_reader(html.parser.HTMLParser):
    """The texts an HTML page shows, by element: headings, list items and their parts."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.tags, self.stack = set(), []
        self.h1 = self.title = ""
        self.headings, self.items = [], []

    def handle_starttag(self, tag, attributes):
        self.tags.add(tag)
        if tag in ("meta", "hr"):
            if tag == "hr" and self.items:
                self.items[-1]["rule"] = True
            return
        self.stack.append((tag, dict(attributes).get("class", "")))
        if tag == "h2":
            self.headings.append("")
        if tag == "li":
            self.items.append({"class": dict(attributes).get("class", ""), "text": "", "name": "", "italic": "",
                               "spheres": "", "rest": "", "rule": False})

    def handle_endtag(self, tag):
        while self.stack:
            if self.stack.pop()[0] == tag:
                break

    def handle_data(self, data):
        tags = [tag for tag, _ in self.stack]
        classes = [cls for _, cls in self.stack]
        if "title" in tags:
            self.title += data
        if "h1" in tags:
            self.h1 += data
        if "h2" in tags:
            self.headings[-1] += data
        if "li" in tags:
            item = self.items[-1]
            item["text"] += data
            if "em" in tags or "i" in tags:
                item["italic"] += data
            for part in ("name", "spheres", "rest"):
                if part in classes:
                    item[part] += data


def no_control_bytes(where, data):
    text = data.decode("utf-8")
    allowed = "\n\r" if where.endswith("csv") else "\n"
    bad = [hex(ord(ch)) for ch in text if (ord(ch) < 32 and ch not in allowed) or ord(ch) == 127]
    if bad:
        fail(f"{where}: control characters {bad[:5]}")
    return text


def spell_line(entry, dash=DASH):
    parts = [entry["name"]]
    if entry["spheres"]:
        parts.append(" ".join(entry["spheres"]))
    if entry["rest"]:
        parts.append(entry["rest"])
    return dash.join(parts)


def check_forms(index, work, database, class_name, code, cmark):
    arguments = ["--database", database, "--class", class_name, "--spheres", code]
    raw_json = run(index, arguments + ["--format", "json"], work)
    no_control_bytes("json", raw_json)
    document = parsed_json(raw_json, work)
    headings = [level["heading"] for level in document["levels"] if level["level"] > 0]
    entries = [e for level in document["levels"] for e in level["entries"]]
    spells = [e for e in entries if e["kind"] == "spell"]
    title = class_name + " Spells"

    for columns in ("1", "2"):
        page = page_reader()
        page.feed(no_control_bytes("html", run(index, arguments + ["--format", "html", "--columns", columns], work)))
        unknown = page.tags - {"html", "head", "meta", "title", "style", "body", "h1", "section", "h2", "ul", "li",
                               "span", "i", "hr"}
        if unknown:
            fail(f"html: elements {sorted(unknown)} that the page does not make: database text taken for markup")
        if page.title != title or page.h1 != title:
            fail(f"html: title {page.title!r}, heading {page.h1!r}, not {title!r}")
        if page.headings != headings:
            fail(f"html: headings {page.headings} are not {headings}")
        if len(page.items) != len(entries):
            fail(f"html: {len(page.items)} list items for {len(entries)} entries")
        for item, entry in zip(page.items, entries):
            if entry["kind"] == "underline":
                if item["class"] != "rule" or not item["rule"] or item["text"]:
                    fail(f"html: underline line {entry['line']} is not a rule: {item}")
                continue
            shown = (item["name"], item["spheres"], item["rest"])
            wanted = (entry["name"], " ".join(entry["spheres"]), entry["rest"])
            if shown != wanted or item["text"] != spell_line(entry, " "):
                fail(f"html: line {entry['line']} shows {shown}, not {wanted}")
            if (item["italic"] == entry["name"] != "") != (entry["reversible"] and entry["name"] != ""):
                fail(f"html: line {entry['line']}: italics {item['italic']!r}, reversible {entry['reversible']}")

    if cmark:
        markdown = no_control_bytes("markdown", run(index, arguments + ["--format", "markdown"], work))
        rendered = subprocess.run([cmark], input=markdown.encode(), capture_output=True, check=True).stdout
        page = page_reader()
        page.feed(rendered.decode("utf-8"))
        unknown = page.tags - {"h1", "h2", "ul", "li", "em", "hr"}
        if unknown:
            fail(f"markdown: renders as {sorted(unknown)}: database text taken for Markdown")
        if page.h1 != title or page.headings != headings:
            fail(f"markdown: title {page.h1!r}, headings {page.headings}; not {title!r}, {headings}")
        rules = rendered.count(b"<hr />")
        if rules != len(entries) - len(spells):
            fail(f"markdown: {rules} rules for {len(entries) - len(spells)} underline lines")
        if [item["text"] for item in page.items] != [spell_line(e) for e in spells]:
            fail(f"markdown: items {[item['text'] for item in page.items]}\nare not {[spell_line(e) for e in spells]}")
        for item, entry in zip(page.items, spells):
            if item["italic"] != (entry["name"] if entry["reversible"] else ""):
                fail(f"markdown: line {entry['line']}: italics {item['italic']!r}, reversible {entry['reversible']}")

    raw = no_control_bytes("csv", run(index, arguments + ["--format", "csv"], work))
    rows = list(csv.reader(io.StringIO(raw, newline="")))
    wanted = [[str(level["level"]), e["name"], e["spheres"], "true" if e["reversible"] else "false", e["rest"],
               str(e["line"])] for level in document["levels"] for e in level["entries"] if e["kind"] == "spell"]
    if rows[1:] != wanted:
        fail(f"csv: rows {rows[1:]}\nare not {wanted}")
    print(f"{database}: {len(headings)} headings, {len(spells)} spells, {len(entries) - len(spells)} rules")


def check_blanks(index, work):
    names = ["Lead Blank", "Two Words", "Three", "Four Blanks (R)", "Wide  Gap"]
    lines = ["Level 1"]
    for blanks, name in enumerate(names):
        lines.append((("__ " + " " * blanks + name).ljust(36) + "E").ljust(47) + " touch")
    database = f"{work}/blanks.txt"
    with open(database, "w") as f:
        f.write("\r\n".join(lines) + "\r\n")
    arguments = ["--database", database, "--class", "Blank Caller", "--spheres", "E"]
    document = parsed_json(run(index, arguments + ["--format", "json"], work), work)
    listed = [e["name"] for level in document["levels"] for e in level["entries"]]
    wanted = [name.split("  ")[0] for name in names]
    if listed != wanted:
        fail(f"json: names {listed}, not {wanted}")
    rows = list(csv.reader(io.StringIO(run(index, arguments + ["--format", "csv"], work).decode(), newline="")))
    if [row[1] for row in rows[1:]] != wanted:
        fail(f"csv: names {[row[1] for row in rows[1:]]}, not {wanted}")
    page = run(index, arguments + ["--format", "html"], work).decode()
    markdown = run(index, arguments + ["--format", "markdown"], work).decode()
    for name in wanted:
        shown = f'<span class="name">{name}</span>' if "(R)" not in name else f'<i class="name">{name}</i>'
        if shown not in page:
            fail(f"html: no {shown}")
        item = f"- {name} \u2014" if "(R)" not in name else f"- *{name}* \u2014"
        if item not in markdown:
            fail(f"markdown: no {item!r}")
    print(f"{len(names)} names with 0 to {len(names) - 1} blanks before them, listed alike in every export")


def check_schema(schema_path, files):
    try:
        import jsonschema
    except ImportError:
        fail("python3-jsonschema is not installed")
    schema = json.load(open(schema_path))
    validator = jsonschema.Draft202012Validator(schema)
    validator.check_schema(schema)
    for path in files:
        errors = sorted(validator.iter_errors(json.load(open(path, encoding="utf-8"))), key=str)
        if errors:
            fail(f"{path}: {errors[0].message} at {list(errors[0].absolute_path)}")
    if not files:
        fail("no JSON to validate")
    print(f"{len(files)} JSON documents valid against {schema_path}")


def long_database(path):
    r = random.Random(80)
    lines = []
    for level in range(1, 81):
        lines.append(f"Level {level}")
        for number in range(r.randint(1, 6)):
            name = f"Spell {level}-{number} " + r.choice(["of Sand", "Ward", "Lantern of the Deep", "Veil"])
            lines.append(("__ " + name).ljust(36) + "E".ljust(11) + r.choice(["", "(R) touch", "self"]))
    with open(path, "w") as f:
        f.write("\r\n".join(lines) + "\r\n")


def check_pages(pdfs):
    for pdf in pdfs:
        pages = int(next(line.split()[1] for line in subprocess.run(["pdfinfo", pdf], capture_output=True,
                                                                     text=True, check=True).stdout.splitlines()
                         if line.startswith("Pages:")))
        for number in range(1, pages + 1):
            text = subprocess.run(["pdftotext", "-f", str(number), "-l", str(number), pdf, "-"], capture_output=True,
                                  text=True, check=True).stdout
            lines = [line.strip() for line in text.splitlines() if line.strip() and line.strip() != "\f"]
            if lines and lines[-1].startswith("Level "):
                fail(f"{pdf}: page {number} of {pages} ends with the heading {lines[-1]!r}")
        print(f"{pdf}: {pages} pages, no heading left at the foot of one")


def main():
    command = sys.argv[1]
    if command == "selection":
        check_selection(sys.argv[2], sys.argv[3], int(sys.argv[4]))
    elif command == "forms":
        check_forms(*sys.argv[2:7], sys.argv[7] if len(sys.argv) > 7 else "")
    elif command == "blanks":
        check_blanks(sys.argv[2], sys.argv[3])
    elif command == "schema":
        check_schema(sys.argv[2], sys.argv[3:])
    elif command == "long":
        long_database(sys.argv[2])
    elif command == "pages":
        check_pages(sys.argv[2:])
    else:
        fail(f"unknown command {command}")


main()
