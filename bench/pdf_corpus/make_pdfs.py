#!/usr/bin/python3
"""Writes the report-like PDFs of the corpus that reportlab and cairo produce, and the text,
troff and table sources that make.sh hands to enscript, groff and LibreOffice.

    make_pdfs.py OUTPUT_FOLDER

Every table is made of the same kind of rows (name, city, date, numbers), drawn in the ways that
real producers draw them: row by row, column by column, with cells a fraction of a point apart,
with narrow gaps between right-aligned numbers, in mixed fonts, on turned pages.
"""
import os
import random
import sys

OUT = sys.argv[1]
os.makedirs(OUT, exist_ok=True)
rng = random.Random(20261217)

FIRST = ["Anna", "Bruno", "Carla", "Dmitri", "Elena", "Farid", "Greta", "Hugo", "Ines", "Jonas",
         "Karin", "Luis", "Maja", "Nils", "Olga", "Pavel", "Quinn", "Rosa", "Sven", "Tara"]
LAST = ["Anderson", "Baker", "Carlsen", "Dubois", "Eriksen", "Fischer", "Garcia", "Hansen",
        "Ivanova", "Jensen", "Kowalski", "Larsen", "Moreau", "Nowak", "Olsen", "Petrov"]
CITIES = ["Minneapolis", "La Salle", "St. Paul", "Duluth", "Rochester", "Eau Claire", "Fargo",
          "Sioux Falls", "Des Moines", "Green Bay", "Madison", "Bismarck"]


def rows(count, seed):
    r = random.Random(seed)
    out = []
    for i in range(count):
        out.append([
            "%s %s" % (r.choice(FIRST), r.choice(LAST)),
            r.choice(CITIES),
            "%02d/%02d/2025" % (r.randint(1, 12), r.randint(1, 28)),
            "%d" % r.randint(1, 900),
            "%.2f" % (r.randint(100, 9999999) / 100.0),
            "%.1f" % (r.randint(10, 99) / 10.0),
        ])
    return out


HEAD = ["Name", "City", "Date", "Qty", "Amount", "Rate"]

# ---------------------------------------------------------------- reportlab
from reportlab.lib.pagesizes import A4, letter, landscape
from reportlab.pdfgen import canvas
from reportlab.pdfbase.pdfmetrics import stringWidth

X = [40, 170, 280, 360, 410, 500]  # left edges of the columns
RIGHT = {3: 395, 4: 480, 5: 540}   # right edges of the numeric columns


def rl_table(c, data, top=760, step=14, fonts=None, order="rows", jitter=0.0, right=True,
             size=9, x=X, right_edges=RIGHT, header=True):
    fonts = fonts or ["Helvetica"] * 6
    lines = ([HEAD] if header else []) + data
    cells = []
    for i, row in enumerate(lines):
        y = top - i * step
        for j, value in enumerate(row):
            dy = jitter * ((j % 3) - 1) if i > 0 else 0
            font = "Helvetica-Bold" if (header and i == 0) else fonts[j]
            cells.append((i, j, value, y + dy, font))
    if order == "columns":
        cells.sort(key=lambda cell: (cell[1], cell[0]))
    for i, j, value, y, font in cells:
        c.setFont(font, size)
        if right and j in right_edges:
            c.drawRightString(right_edges[j], y, value)
        else:
            c.drawString(x[j], y, value)


def rl_title(c, text, y=800, x=40):
    c.setFont("Helvetica-Bold", 13)
    c.drawString(x, y, text)


def reportlab_files():
    # 1. A table drawn row by row.
    c = canvas.Canvas(os.path.join(OUT, "rl_rows.pdf"), pagesize=A4)
    rl_title(c, "Donations received, first quarter")
    rl_table(c, rows(45, 1))
    c.save()
    # 2. The same kind of table drawn column by column, on three pages.
    c = canvas.Canvas(os.path.join(OUT, "rl_columns.pdf"), pagesize=A4)
    for page in range(3):
        rl_title(c, "Layoff notices, page %d" % (page + 1))
        rl_table(c, rows(48, 10 + page), order="columns")
        c.showPage()
    c.save()
    # 3. Cells of a row half a point apart vertically.
    c = canvas.Canvas(os.path.join(OUT, "rl_jitter.pdf"), pagesize=A4)
    rl_title(c, "Donors by city")
    rl_table(c, rows(50, 3), jitter=0.5)
    c.save()
    # 4. Right-aligned numbers with narrow gaps and no blanks between the cells.
    c = canvas.Canvas(os.path.join(OUT, "rl_narrow.pdf"), pagesize=A4)
    rl_title(c, "Rates by district")
    for i, row in enumerate(rows(45, 4)):
        y = 770 - i * 14
        c.setFont("Helvetica", 9)
        c.drawString(40, y, row[0])
        c.drawString(150, y, row[1])
        for k in range(6):
            c.drawRightString(260 + 22 * (k + 1), y, "%.1f" % (((i + 1) * (k + 3)) % 97 / 10.0 + 1))
    c.save()
    # 5. Mixed fonts, one per column.
    c = canvas.Canvas(os.path.join(OUT, "rl_fonts.pdf"), pagesize=A4)
    rl_title(c, "Members and dues")
    rl_table(c, rows(45, 5),
             fonts=["Times-Bold", "Times-Italic", "Courier", "Helvetica", "Courier-Bold", "Times-Roman"])
    c.save()
    # 6. A page turned with /Rotate 90: the table is drawn upright in the page's own frame.
    c = canvas.Canvas(os.path.join(OUT, "rl_rotate90.pdf"), pagesize=A4)
    c.setPageRotation(90)
    rl_title(c, "Turned page: payments")
    rl_table(c, rows(40, 6))
    c.save()
    # 7. /Rotate 270.
    c = canvas.Canvas(os.path.join(OUT, "rl_rotate270.pdf"), pagesize=A4)
    c.setPageRotation(270)
    rl_title(c, "Turned page: refunds")
    rl_table(c, rows(40, 7))
    c.save()
    # 8. A landscape table drawn at 90 degrees on a portrait page.
    c = canvas.Canvas(os.path.join(OUT, "rl_text90.pdf"), pagesize=A4)
    c.translate(40, 30)  # the text runs up the page, its rows from left to right
    c.rotate(90)
    rl_title(c, "Sideways table of grants", y=0, x=20)
    rl_table(c, rows(30, 8), top=-20, x=[20, 150, 260, 340, 390, 480],
             right_edges={3: 375, 4: 460, 5: 520})
    c.save()
    # 9. Platypus table with a grid.
    from reportlab.platypus import SimpleDocTemplate, Table, TableStyle, Paragraph
    from reportlab.lib import colors
    from reportlab.lib.styles import getSampleStyleSheet
    doc = SimpleDocTemplate(os.path.join(OUT, "rl_platypus.pdf"), pagesize=letter)
    style = TableStyle([("GRID", (0, 0), (-1, -1), 0.5, colors.grey),
                        ("ALIGN", (3, 0), (-1, -1), "RIGHT"),
                        ("FONTNAME", (0, 0), (-1, 0), "Helvetica-Bold"),
                        ("FONTSIZE", (0, 0), (-1, -1), 8)])
    styles = getSampleStyleSheet()
    doc.build([Paragraph("Quarterly disclosure of contributions", styles["Heading2"]),
               Table([HEAD] + rows(90, 9), style=style)])
    # 10. Column by column, Courier, many pages.
    c = canvas.Canvas(os.path.join(OUT, "rl_columns_mono.pdf"), pagesize=letter)
    for page in range(4):
        rl_title(c, "Roster page %d" % (page + 1), y=750)
        rl_table(c, rows(50, 20 + page), order="columns", top=720, step=13,
                 fonts=["Courier"] * 6, size=8)
        c.showPage()
    c.save()
    # 11. A dense 6-point table.
    c = canvas.Canvas(os.path.join(OUT, "rl_small.pdf"), pagesize=A4)
    rl_title(c, "Inventory, small print")
    rl_table(c, rows(95, 11), step=7.5, size=6, top=780)
    c.save()
    # 12. Two tables side by side, with a key-value header above them.
    c = canvas.Canvas(os.path.join(OUT, "rl_sidebyside.pdf"), pagesize=landscape(A4))
    rl_title(c, "School list, two halves", y=560)
    c.setFont("Helvetica", 9)
    c.drawString(40, 540, "District:")
    c.drawString(120, 540, "North Valley")
    c.drawString(300, 540, "Year:")
    c.drawString(360, 540, "2025")
    data = rows(60, 12)
    for i, row in enumerate(data[:30]):
        y = 510 - i * 15
        c.drawString(40, y, row[0])
        c.drawString(160, y, row[1])
        c.drawRightString(330, y, row[4])
        row2 = data[30 + i]
        c.drawString(420, y, row2[0])
        c.drawString(540, y, row2[1])
        c.drawRightString(720, y, row2[4])
    c.save()
    # 13. Cells 1.2 points apart (0.13 of the font size) with no blank between them: a name and
    # a city, and six right-aligned rates.
    c = canvas.Canvas(os.path.join(OUT, "rl_tight.pdf"), pagesize=A4)
    rl_title(c, "Rates by district, tightly set")
    for i, row in enumerate(rows(45, 13)):
        y = 770 - i * 14
        c.setFont("Helvetica", 9)
        name = row[0].split()[1]
        c.drawString(40, y, name)
        c.drawString(40 + stringWidth(name, "Helvetica", 9) + 1.2, y, row[1].split()[0])
        right = 200
        for k in range(6):
            rate = "%.1f" % (((i + 1) * (k + 3)) % 97 / 10.0 + 1)
            right += stringWidth(rate, "Helvetica", 9) + 1.2
            c.drawRightString(right, y, rate)
    c.save()


# ---------------------------------------------------------------- cairo
def cairo_files():
    import cairo

    def table(ctx, data, top, order="rows", faces=None, size=9.0, step=14.0):
        faces = faces or ["sans"] * 6
        lines = [HEAD] + data
        cells = [(i, j, v) for i, row in enumerate(lines) for j, v in enumerate(row)]
        if order == "columns":
            cells.sort(key=lambda cell: (cell[1], cell[0]))
        for i, j, value in cells:
            ctx.select_font_face(faces[j], cairo.FONT_SLANT_NORMAL,
                                 cairo.FONT_WEIGHT_BOLD if i == 0 else cairo.FONT_WEIGHT_NORMAL)
            ctx.set_font_size(size)
            y = top + i * step
            if j in RIGHT:
                width = ctx.text_extents(value).x_advance
                ctx.move_to(RIGHT[j] - width, y)
            else:
                ctx.move_to(X[j], y)
            ctx.show_text(value)

    def title(ctx, text, y=40):
        ctx.select_font_face("serif", cairo.FONT_SLANT_NORMAL, cairo.FONT_WEIGHT_BOLD)
        ctx.set_font_size(13)
        ctx.move_to(40, y)
        ctx.show_text(text)

    specs = [
        ("cairo_rows.pdf", 1, "rows", None),
        ("cairo_columns.pdf", 1, "columns", None),
        ("cairo_fonts.pdf", 1, "rows", ["serif", "sans", "monospace", "serif", "monospace", "sans"]),
        ("cairo_pages.pdf", 5, "rows", None),
    ]
    for name, pages, order, faces in specs:
        surface = cairo.PDFSurface(os.path.join(OUT, name), 595, 842)
        ctx = cairo.Context(surface)
        for page in range(pages):
            title(ctx, "Transcript of accounts %d" % (page + 1))
            table(ctx, rows(50, 100 + page + len(name)), 70, order=order, faces=faces)
            ctx.show_page()
        surface.finish()
    # Text drawn at 90 degrees, a landscape table on a portrait page.
    surface = cairo.PDFSurface(os.path.join(OUT, "cairo_text90.pdf"), 595, 842)
    ctx = cairo.Context(surface)
    ctx.translate(555, 20)  # the text runs down the page, its rows from right to left
    ctx.rotate(1.5707963267948966)
    title(ctx, "Sideways account list", y=0)
    table(ctx, rows(30, 150), 30)
    surface.finish()


# ---------------------------------------------------------------- sources for make.sh
def sources():
    # Text reports for enscript.
    with open(os.path.join(OUT, "sales.txt"), "w") as f:
        for page in range(3):
            if page:
                f.write("\f")
            f.write("ACME CORP          SALES REPORT            PAGE %d\n\n" % (page + 1))
            f.write("%-20s %-12s %-10s %5s %12s %5s\n" % tuple(HEAD))
            for row in rows(55, 200 + page):
                f.write("%-20s %-12s %-10s %5s %12s %5s\n" % tuple(row))
    with open(os.path.join(OUT, "wide.txt"), "w") as f:
        f.write("WIDE LEDGER\n\n")
        for i, row in enumerate(rows(50, 210)):
            f.write("%05d  %-20s %-12s %-10s %5s %12s %5s %12s %12s\n"
                    % ((i,) + tuple(row) + ("%.2f" % (i * 3.25), "%.2f" % (i * 17.5))))
    # troff with tbl.
    for name, fonts, seed in [("groff_table", ("R", "R", "R"), 300),
                              ("groff_fonts", ("B", "I", "CR"), 301)]:
        with open(os.path.join(OUT, name + ".tr"), "w") as f:
            f.write(".ps 10\n.vs 12\n.ft B\nMembership list\n.ft R\n.sp\n.TS\n")
            f.write("l l l r r r.\n")
            f.write("\t".join(HEAD) + "\n_\n")
            for row in rows(40, seed):
                f.write("\\f%s%s\\fR\t\\f%s%s\\fR\t%s\t%s\t\\f%s%s\\fR\t%s\n"
                        % (fonts[0], row[0], fonts[1], row[1], row[2], row[3], fonts[2], row[4], row[5]))
            f.write(".TE\n")
    with open(os.path.join(OUT, "groff_boxed.tr"), "w") as f:
        f.write(".ps 9\n.vs 11\n.TS\nbox tab(;);\nl | l | l | n | n | n.\n")
        f.write(";".join(HEAD) + "\n=\n")
        for row in rows(45, 302):
            f.write(";".join(row) + "\n")
        f.write(".TE\n")
    with open(os.path.join(OUT, "groff_memo.ms"), "w") as f:
        f.write(".TL\nAnnual report of the water board\n.PP\n")
        f.write("The board met twelve times during the year. Expenses are listed below by "
                "district; amounts are in dollars and rates in percent.\n.sp\n.TS\ncenter;\nl l n n.\n")
        f.write("District\tCity\tAmount\tRate\n")
        for row in rows(30, 303):
            f.write("%s\t%s\t%s\t%s\n" % (row[0], row[1], row[4], row[5]))
        f.write(".TE\n.PP\nThe totals were approved by the members present.\n")
    # CSV tables for LibreOffice Calc, an HTML table and a plain text letter for Writer.
    for k in range(4):
        with open(os.path.join(OUT, "calc_%d.csv" % (k + 1)), "w") as f:
            f.write(",".join(HEAD) + "\n")
            for row in rows(60 + 20 * k, 400 + k):
                f.write(",".join('"%s"' % v for v in row) + "\n")
    for k in range(2):
        with open(os.path.join(OUT, "writer_%d.html" % (k + 1)), "w") as f:
            f.write("<html><body><h2>Schedule of payments %d</h2><table border=1>\n" % (k + 1))
            f.write("<tr>" + "".join("<th>%s</th>" % h for h in HEAD) + "</tr>\n")
            for row in rows(40, 500 + k):
                f.write("<tr>" + "".join("<td>%s</td>" % v for v in row) + "</tr>\n")
            f.write("</table></body></html>\n")
    with open(os.path.join(OUT, "writer_letter.txt"), "w") as f:
        f.write("Dear members,\n\nThe statement of accounts for the year follows.\n\n")
        for row in rows(25, 510):
            f.write("%-20s %-12s %12s\n" % (row[0], row[1], row[4]))
        f.write("\nWith kind regards,\nThe treasurer\n")


sources()
reportlab_files()
try:
    cairo_files()
except ImportError:
    sys.stderr.write("python3-cairo is missing: the cairo files are left out\n")
