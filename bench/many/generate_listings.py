#!/usr/bin/env python3
"""Writes a month of branch listings: COUNT invoice listings of about LINES lines each, in the
layout of examples/invoices.txt (which examples/invoices.vxj reads), named branch-0001.txt ...

    generate_listings.py FOLDER [COUNT=1000] [LINES=10000]

The same arguments always give the same files."""
import os
import random
import sys

ITEMS = [("A-100", "Widget, large", 1250), ("A-110", "Widget, small", 475),
         ("B-200", "Hex bolt M8 (box)", 820), ("B-210", "Washer M8 (box)", 210),
         ("C-300", "Bracket, steel", 1500), ("D-410", "Hinge, brass", 635)]
NAMES = ["Northwind Traders", "Blue Harbor Foods", "Alder & Sons Hardware", "Quayside Print Works",
         "Granite Peak Outfitters", "Millbrook Dairy", "Copperline Electric", "Seabright Marine"]


def money(cents):
    return "%d.%02d" % (cents // 100, cents % 100)


def listing(number, lines):
    rng = random.Random(number)
    out = ["ACME SUPPLY CO.                    INVOICE LISTING                 Page:   1",
           "Printed: 2026-12-%02d" % (1 + number % 28),
           "-" * 80, ""]
    customer = 1000 + number * 10
    while len(out) < lines - 10:
        customer += 1
        out.append("Customer: C%d  %-30s" % (customer, rng.choice(NAMES)))
        out.append("  Item   Description                 Qty     Price      Amount")
        total = 0
        for _ in range(rng.randint(2, 9)):
            item, description, price = rng.choice(ITEMS)
            qty = rng.randint(1, 40)
            total += qty * price
            out.append("  %-6s %-25s %5d %9s %11s" % (item, description, qty, money(price),
                                                     money(qty * price)))
        out.append("%36sCustomer total: %10s" % ("", money(total)))
        out.append("")
    out.append("End of listing")
    return "".join(line + "\r\n" for line in out)


def main():
    folder = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 1000
    lines = int(sys.argv[3]) if len(sys.argv) > 3 else 10000
    os.makedirs(folder, exist_ok=True)
    for number in range(1, count + 1):
        with open(os.path.join(folder, "branch-%04d.txt" % number), "w", newline="") as f:
            f.write(listing(number, lines))


if __name__ == "__main__":
    main()
