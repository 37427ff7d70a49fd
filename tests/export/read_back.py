#!/usr/bin/python3
"""Reads an exported file back with an independent reader and prints its cells.

Usage: read_back.py FORMAT FILE. Prints one line per row of the file, the cells separated by tabs,
each cell the hex of its text in Windows-1252 (characters Windows-1252 lacks below U+0100 as
their own byte, anything else as "!" and its UTF-8 hex, so it never compares equal). A reader
that is not installed makes the script exit with status 77.
"""
import csv
import html.parser
import os
import re
import shutil
import subprocess
import sys
import tempfile


def cell(text):
    out = bytearray()
    for ch in text:
        try:
            out += ch.encode("cp1252")
        except UnicodeEncodeError:
            if ord(ch) < 256:
                out.append(ord(ch))
            else:
                return "!" + ch.encode("utf-8").hex()
    return out.hex()


def need(program):
    if shutil.which(program) is None:
        sys.exit(77)


def run(args, quiet=False):
    """The program's output; with quiet, any complaint on its error stream fails the reading."""
    done = subprocess.run(args, check=True, capture_output=True)
    if quiet and done.stderr:
        sys.exit("%s: %s" % (args[0], done.stderr.decode("utf-8", "replace")))
    return done.stdout


def via_ssconvert(path):
    need("ssconvert")
    with tempfile.TemporaryDirectory() as folder:
        out = os.path.join(folder, "out.csv")
        subprocess.run(["ssconvert", "--export-type=Gnumeric_stf:stf_csv", path, out],
                       check=True, capture_output=True)
        with open(out, newline="", encoding="utf-8") as f:
            return [row for row in csv.reader(f)]


class TableCells(html.parser.HTMLParser):
    """The text of every th/td cell, row by row, as unrtf shows it: <br> is a line feed, a line
    break of the page's source is not text, and a run of no-break spaces is how a tab shows."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.rows, self.cell = [], None

    def handle_starttag(self, tag, attrs):
        if tag == "tr":
            self.rows.append([])
        elif tag in ("td", "th"):
            self.cell = ""
        elif tag == "br" and self.cell is not None:
            self.cell += "\n"

    def handle_endtag(self, tag):
        if tag in ("td", "th") and self.cell is not None:
            self.rows[-1].append(self.cell)
            self.cell = None

    def handle_data(self, data):
        if self.cell is not None:
            self.cell += re.sub("\u00a0{2,}", "\t", data.replace("\n", ""))


def read_html(path):
    need("xmllint")
    import xml.etree.ElementTree as ET
    xml = run(["xmllint", "--html", "--xmlout", "--encode", "UTF-8", path], quiet=True)
    root = ET.fromstring(xml)
    for br in root.iter("br"):
        br.text = "\n"
    return [["".join(c.itertext()) for c in tr if c.tag in ("td", "th")] for tr in root.iter("tr")]


def read_rtf(path):
    need("unrtf")
    parser = TableCells()
    parser.feed(run(["unrtf", "--quiet", "--html", path]).decode("utf-8", "replace"))
    return parser.rows


def read_xml(path):
    need("xmllint")
    import xml.etree.ElementTree as ET
    root = ET.fromstring(run(["xmllint", "--encode", "UTF-8", path], quiet=True))
    assert root.tag == "RECORDS", root.tag
    return [[row.text or "" for row in record if row.tag == "ROW"]
            for record in root if record.tag == "RECORD"]


def read_dbf(path):
    import dbfread
    table = dbfread.DBF(path, raw=True)
    assert table.encoding == "cp1252", table.encoding
    rows = [list(table.field_names)]
    for record in table:
        rows.append([record[name].rstrip(b" ").decode("latin-1") for name in table.field_names])
    return rows


def read_xlsx(path):
    import openpyxl
    book = openpyxl.load_workbook(path, read_only=True)
    sheet = book.worksheets[0]
    return [["" if v is None else str(v) for v in row] for row in sheet.iter_rows(values_only=True)]


def read_sqlite(path):
    need("sqlite3")
    names = run(["sqlite3", "-batch", path,
                 "SELECT name FROM pragma_table_info('Table')"]).decode("utf-8").splitlines()
    rows = [names]
    if not names:
        return []
    hexes = " || ',' || ".join('hex("%s")' % n.replace('"', '""') for n in names)
    for line in run(["sqlite3", "-batch", path,
                     "SELECT %s FROM \"Table\" ORDER BY rowid" % hexes]).decode().splitlines():
        rows.append([bytes.fromhex(h).decode("utf-8") for h in line.split(",")])
    return rows


def read_xlsx_typed(path):
    """Each cell as its type and value: "n:1234.5" for a number cell, "s:text" for a text cell,
    "" for none."""
    import openpyxl
    sheet = openpyxl.load_workbook(path).worksheets[0]
    return [["" if c.value is None else "%s:%s" % (c.data_type, c.value) for c in row]
            for row in sheet.iter_rows()]


def read_xlsx_sums(path):
    """The sum of each column below its title, as gnumeric computes a SUM formula put under it:
    what a person adding the column up in a spreadsheet sees. A text cell adds nothing."""
    import openpyxl
    from openpyxl.utils import get_column_letter
    need("ssconvert")
    book = openpyxl.load_workbook(path)
    sheet = book.worksheets[0]
    last = sheet.max_row
    sheet.append(["=SUM(%s2:%s%d)" % (get_column_letter(c), get_column_letter(c), max(last, 2))
                  for c in range(1, sheet.max_column + 1)])
    with tempfile.TemporaryDirectory() as folder:
        summed = os.path.join(folder, "summed.xlsx")
        book.save(summed)
        out = os.path.join(folder, "out.csv")
        subprocess.run(["ssconvert", "--recalc", "--export-type=Gnumeric_stf:stf_csv", summed,
                        out], check=True, capture_output=True)
        with open(out, newline="", encoding="utf-8") as f:
            return [list(csv.reader(f))[-1]]


def read_sqlite_typed(path):
    """The declared types as "name:TYPE", then each value as the type SQLite stored it with and
    its text: "integer:1234", "real:1234.5", "text:$12", "null:"."""
    need("sqlite3")
    declared = run(["sqlite3", "-batch", "-separator", ":", path,
                    "SELECT name, type FROM pragma_table_info('Table')"]).decode().splitlines()
    names = [line.rsplit(":", 1)[0] for line in declared]
    cells = " || ',' || ".join('hex(typeof("%s") || \':\' || ifnull("%s", \'\'))'
                               % (n, n) for n in names)
    rows = [declared]
    for line in run(["sqlite3", "-batch", path,
                     "SELECT %s FROM \"Table\" ORDER BY rowid" % cells]).decode().splitlines():
        rows.append([bytes.fromhex(h).decode("utf-8") for h in line.split(",")])
    return rows


def read_pdf(path):
    need("pdftotext")
    text = run(["pdftotext", "-layout", "-enc", "UTF-8", path, "-"]).decode("utf-8")
    return [[line] for line in text.split("\n")]


READERS = {
    "html": read_html, "rtf": read_rtf, "xml": read_xml, "dbf": read_dbf, "xlsx": read_xlsx,
    "sqlite": read_sqlite, "db": read_sqlite, "pdf": read_pdf,
    "xlsx-typed": read_xlsx_typed, "xlsx-sums": read_xlsx_sums,
    "sqlite-typed": read_sqlite_typed,
    "dif": via_ssconvert, "slk": via_ssconvert, "wks": via_ssconvert,
}

if __name__ == "__main__":
    try:
        rows = READERS[sys.argv[1]](sys.argv[2])
    except ImportError:
        sys.exit(77)
    for row in rows:
        print("\t".join(cell(value) for value in row))
