#!/usr/bin/python3
"""Compares vexlode's PDF readings with `pdftotext -layout` on every PDF of a folder.

    bench/pdf_compare.py [-drawn] PDF_LINES_PROGRAM FOLDER

For each file and in total it prints:
  lines   pdftotext's lines with text
  same    how many of them come out of vexlode as the same line (words compared after collapsing
          blanks; each of vexlode's lines matches at most one)
  glued   vexlode words that are two or more neighbouring words of a pdftotext line run together
  split   pdftotext lines not matched whose words come out spread over 2 to 8 neighbouring lines
  column  of the words of matched lines that start in a column pdftotext uses for more than one
          word on a page, the share that starts where most of that column's words start in
          vexlode's text
vexlode reads in column mode (no import delimiter), the layout reading unless -drawn is given.
"""
import collections
import os
import re
import subprocess
import sys

args = sys.argv[1:]
reading = "-layout"
if args and args[0] == "-drawn":
    reading = "-drawn"
    args = args[1:]
program, folder = args

WORD = re.compile(r"\S+")


def words_with_columns(line):
    return [(m.group(0), m.start()) for m in WORD.finditer(line)]


def nonblank(text):
    return [line for line in text.replace("\f", "\n").split("\n") if line.strip()]


def nonblank_pages(text):
    """pdftotext's lines with text, and the page of each."""
    lines, pages = [], []
    for page, page_text in enumerate(text.split("\f")):
        for line in page_text.split("\n"):
            if line.strip():
                lines.append(line)
                pages.append(page)
    return lines, pages


def compare(path):
    ref, ref_pages = nonblank_pages(subprocess.run(["pdftotext", "-layout", path, "-"],
                                                   capture_output=True, text=True,
                                                   errors="replace").stdout)
    ours = nonblank(subprocess.run([program, reading, path], capture_output=True, text=True,
                                   errors="replace").stdout)
    ref_words = [words_with_columns(line) for line in ref]
    our_words = [words_with_columns(line) for line in ours]
    key = lambda ws: tuple(w for w, _ in ws)

    # Same lines, paired in order of appearance.
    ours_by_key = collections.defaultdict(list)
    for i, ws in enumerate(our_words):
        ours_by_key[key(ws)].append(i)
    used = collections.Counter()
    pairs = []
    unmatched = []
    for i, ws in enumerate(ref_words):
        k = key(ws)
        if used[k] < len(ours_by_key[k]):
            pairs.append((i, ours_by_key[k][used[k]]))
            used[k] += 1
        else:
            unmatched.append(i)

    # Glued words.
    ref_tokens = collections.Counter(w for ws in ref_words for w, _ in ws)
    joined = set()
    for ws in ref_words:
        tokens = [w for w, _ in ws]
        for a in range(len(tokens)):
            for b in range(a + 2, min(len(tokens), a + 6) + 1):
                joined.add("".join(tokens[a:b]))
    glued = sum(1 for ws in our_words for w, _ in ws if w not in ref_tokens and w in joined)

    # Split rows.
    windows = set()
    for i in range(len(our_words)):
        for k in range(2, 9):
            if i + k <= len(our_words):
                windows.add(tuple(sorted(w for ws in our_words[i:i + k] for w, _ in ws)))
    split = sum(1 for i in unmatched
                if len(ref_words[i]) > 1 and tuple(sorted(key(ref_words[i]))) in windows)

    # Column consistency: pdftotext lays each page out on its own, so a column of it is a
    # position on one page.
    columns = collections.defaultdict(list)
    for r, o in pairs:
        for (_, ref_column), (_, our_column) in zip(ref_words[r], our_words[o]):
            columns[(ref_pages[r], ref_column)].append(our_column)
    in_columns = consistent = 0
    for placed in columns.values():
        if len(placed) > 1:
            in_columns += len(placed)
            consistent += collections.Counter(placed).most_common(1)[0][1]
    return len(ref), len(pairs), glued, split, in_columns, consistent


def share(a, b):
    return "%5.1f %%" % (100.0 * a / b) if b else "    -  "


files = sorted(f for f in os.listdir(folder) if f.endswith(".pdf"))
totals = [0] * 6
print("%-26s %6s %7s %6s %6s %7s" % ("file", "lines", "same", "glued", "split", "column"))
for name in files:
    figures = compare(os.path.join(folder, name))
    totals = [t + f for t, f in zip(totals, figures)]
    lines, same, glued, split, in_columns, consistent = figures
    print("%-26s %6d %7s %6d %6d %7s" % (name, lines, share(same, lines), glued, split,
                                         share(consistent, in_columns)))
lines, same, glued, split, in_columns, consistent = totals
print("%-26s %6d %7s %6d %6d %7s" % ("all %d files (%s)" % (len(files), reading[1:]), lines,
                                     share(same, lines), glued, split,
                                     share(consistent, in_columns)))
print("same lines: %d of %d; words in columns: %d, of them where their column starts: %d"
      % (same, lines, in_columns, consistent))
