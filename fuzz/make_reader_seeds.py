#!/usr/bin/env python3
"""Writes the hand-made seeds of the spreadsheet readers' fuzz targets into fuzz/corpus/.

They reach what the seeds saved by real producers do not: cells out of order and cells given
twice (the sheet's cell store sorts them), shared texts split over CONTINUE records and the .xls
records read through the 64 KB window of a compound file, shared texts with runs and phonetic
hints, and OpenDocument rows and cells repeated, covered, noted and spaced.

    python3 fuzz/make_reader_seeds.py
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def write(target, name, data):
    with open(os.path.join(HERE, "corpus", target, name), "wb") as out:
        out.write(data)


# ---- .xls workbook streams (BIFF8) ----

def record(kind, body):
    return struct.pack("<HH", kind, len(body)) + body


def narrow(text):
    """A BIFF8 text with a 16-bit count, its characters one byte each."""
    return struct.pack("<HB", len(text), 0) + text.encode("latin-1")


def rk_integer(value):
    return (value << 2) | 2


def crafted_stream():
    globals_part = [
        record(0x0042, struct.pack("<H", 1200)),  # CODEPAGE
        record(0x0022, struct.pack("<H", 0)),  # DATEMODE
        record(0x041E, struct.pack("<H", 164) + narrow("dd/mm/yyyy hh:mm")),  # FORMAT
    ]
    for number_format in (0, 164, 14, 46):
        globals_part.append(record(0x00E0, struct.pack("<HH", 0, number_format) + bytes(16)))
    # SST: "one", a wide text, a text with a formatting run, and one split over a CONTINUE
    # record that goes on in two-byte characters.
    sst = struct.pack("<II", 6, 4)
    sst += narrow("one")
    sst += struct.pack("<HB", 4, 1) + "wide".encode("utf-16-le")
    sst += struct.pack("<HBH", 3, 0x08, 1) + b"run" + struct.pack("<HH", 1, 0)
    sst += struct.pack("<HB", 10, 0) + b"hello"
    continued = b"\x01" + "world".encode("utf-16-le")
    boundsheet_at = len(b"".join(globals_part))
    sheet_name = struct.pack("<BB", 5, 0) + b"Sheet"

    def globals_with(sheet_at):
        bof = record(0x0809, struct.pack("<HHHHII", 0x0600, 0x0005, 0, 1997, 0, 0x0600))
        return (bof + b"".join(globals_part) +
                record(0x0085, struct.pack("<IBB", sheet_at, 0, 0) + sheet_name) +
                record(0x00FC, sst) + record(0x003C, continued) + record(0x000A, b""))

    sheet_at = len(globals_with(0))
    del boundsheet_at

    def cell(kind, row, column, xf, rest):
        return record(kind, struct.pack("<HHH", row, column, xf) + rest)

    label_text = struct.pack("<HB", 9, 0) + b"lab"
    sheet = [
        record(0x0809, struct.pack("<HHHHII", 0x0600, 0x0010, 0, 1997, 0, 0x0600)),
        cell(0x0203, 4, 1, 1, struct.pack("<d", 45322.5)),  # NUMBER, after the rows above it
        cell(0x00FD, 0, 0, 0, struct.pack("<I", 0)),  # LABELSST "one" in A1
        cell(0x027E, 0, 0, 0, struct.pack("<I", rk_integer(7))),  # RK 7 in A1 again
        record(0x00BD, struct.pack("<HH", 2, 3) +  # MULRK D3:F3
               struct.pack("<HI", 0, rk_integer(1)) + struct.pack("<HI", 2, rk_integer(40000)) +
               struct.pack("<HI", 3, 0x3FF00000 | 1) + struct.pack("<H", 5)),
        cell(0x00FD, 2, 0, 0, struct.pack("<I", 3)),  # the split text in A3
        cell(0x00FD, 2, 1, 0, struct.pack("<I", 2)),  # the text with a run in B3
        cell(0x0204, 1, 2, 0, label_text),  # LABEL in C2, going on in a CONTINUE record
        record(0x003C, b"\x01" + "elled".encode("utf-16-le") + b"!\x00"),
        # FORMULA with a text result in A4, its STRING record after it
        cell(0x0006, 3, 0, 0, bytes(6) + b"\xff\xff" + struct.pack("<HII", 0, 0, 0)),
        record(0x0207, narrow("formula text")),
        cell(0x0006, 3, 2, 0, b"\x01\x00\x01\x00\x00\x00\xff\xff" + bytes(10)),  # TRUE
        cell(0x0006, 3, 3, 0, b"\x02\x00\x07\x00\x00\x00\xff\xff" + bytes(10)),  # #DIV/0!
        cell(0x0205, 3, 1, 0, b"\x01\x00"),  # BOOLERR TRUE in B4
        cell(0x0205, 0, 1, 0, b"\x2a\x01"),  # BOOLERR #N/A in B1
        cell(0x00FD, 0, 0, 0, struct.pack("<I", 1)),  # A1 a third time: "wide"
        record(0x000A, b""),
    ]
    return globals_with(sheet_at) + b"".join(sheet)


def write_xls_seeds():
    stream = crafted_stream()
    write("xls_reader_fuzz", "stream-crafted", b"\x01" + stream)
    # Through the window of a compound file: the sheet's records, and the shared texts with their
    # CONTINUE record, cross the window's end.
    write("xls_reader_fuzz", "window-crafted-sheet", b"\x02" + bytes([0x2B]) + stream)
    write("xls_reader_fuzz", "window-crafted-sst", b"\x02" + bytes([0x18]) + stream)
    with open(os.path.join(HERE, "corpus", "xls_reader_fuzz",
                           "stream-date1904-libreoffice-biff8"), "rb") as seed:
        libreoffice = seed.read()[1:]
    write("xls_reader_fuzz", "window-date1904-libreoffice-biff8", b"\x02" + bytes([0x40]) +
          libreoffice)


# ---- .xlsx parts and .ods content ----

XLSX_PARTS = """<worksheet><sheetData>
<row r="5"><c r="C5" t="s"><v>2</v></c><c r="A5"><v>1.5</v></c></row>
<row r="2"><c r="B2" s="1"><v>45322.75</v></c><c r="B2" t="s"><v>1</v></c><c><v>3</v></c></row>
<row><c r="A1" t="s"><v>0</v></c><c t="inlineStr"><is><r><t>in</t></r><r><t xml:space="preserve"> line</t></r><rPh><t>x</t></rPh></is></c></row>
<row r="4"><c r="D4" s="2"><v>1.25</v></c><c r="A4" t="str"><f>1</f><v>f</v></c><c r="A4" t="b"><v>0</v></c></row>
</sheetData></worksheet>
@@
<sst count="4" uniqueCount="3"><si><t>plain</t></si><si><r><rPr><b/></rPr><t>ri</t></r><r><t><![CDATA[ch]]></t></r><rPh sb="0" eb="1"><t>ph</t></rPh><phoneticPr fontId="1"/></si><si><t>caf&#233; &amp; tab&#9;</t></si></sst>
@@
<styleSheet><numFmts><numFmt numFmtId="164" formatCode="yyyy-mm-dd"/></numFmts><cellXfs count="3"><xf numFmtId="0"/><xf numFmtId="164"/><xf numFmtId="46"/></cellXfs></styleSheet>"""

ODS_CONTENT = """<?xml version="1.0" encoding="UTF-8"?>
<office:document-content xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"><office:body><office:spreadsheet>
<table:table table:name="One">
<table:table-row table:number-rows-repeated="2"><table:table-cell table:number-columns-repeated="3" office:value-type="string"><text:p>ab<text:s text:c="3"/>c<text:tab/>d</text:p><text:p>next<text:line-break/>line</text:p></table:table-cell><table:table-cell/><table:covered-table-cell office:value-type="float" office:value="2.5"/></table:table-row>
<table:table-row table:number-rows-repeated="3"/>
<table:table-row><table:table-cell office:value-type="date" office:date-value="2026-12-17T10:30:00"/><table:table-cell office:value-type="time" office:time-value="PT30H05M01S"/><table:table-cell office:value-type="boolean" office:boolean-value="true"/><table:table-cell office:value-type="percentage" office:value="0.25"/><table:table-cell><office:annotation><text:p>note</text:p></office:annotation><text:p>kept</text:p></table:table-cell></table:table-row>
</table:table>
<table:table table:name="Two"><table:table-row><table:table-cell><text:p>not read</text:p></table:table-cell></table:table-row></table:table>
</office:spreadsheet></office:body></office:document-content>"""


def write_sheet_seeds():
    write("sheet_xml_reader_fuzz", "parts-out-of-order.xml", b"\x02" + XLSX_PARTS.encode())
    write("sheet_xml_reader_fuzz", "content-repeated.xml", b"\x03" + ODS_CONTENT.encode())


write_xls_seeds()
write_sheet_seeds()
