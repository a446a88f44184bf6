#!/usr/bin/env python3
"""Prints every non-empty cell of a workbook as sheet<TAB>row<TAB>column<TAB>text (1-based),
read with openpyxl, an implementation independent of the writer under test."""
import sys

import openpyxl

book = openpyxl.load_workbook(sys.argv[1], read_only=True)
print("sheets\t" + "\t".join(book.sheetnames))
for sheet in book.worksheets:
    for row in sheet.iter_rows():
        for cell in row:
            if cell.value is None:
                continue
            kind = "s" if isinstance(cell.value, str) else "n"
            print(f"{sheet.title}\t{cell.row}\t{cell.column}\t{kind}:{cell.value}")
