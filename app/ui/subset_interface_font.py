#!/usr/bin/env python3
"""Cuts the interface's faces down to the characters the interface writes.

Where no platform font comes first in the interface's families, the CJK family
draws every text, Latin included, and the few symbols it lacks come from the
system's fallbacks (DejaVu Sans, then Noto Sans Math). Those faces cover tens of
thousands of glyphs, and loading one costs megabytes (the tables FreeType and
HarfBuzz keep, the file pages they touch), for the few hundred characters the
interface shows. This script keeps, from each face given, the characters it
would draw of every translated text and of every non-ASCII literal of the
application's sources (with printable ASCII, Latin-1 and the common CJK and
general punctuation), and renames each family so it never stands in for the
system's own. Text the interface does not write (node names, say) falls through
to the full system families as before.

usage: subset_interface_font.py --texts STRINGS_JSON --sources DIR
           --face SOURCE_FILE SOURCE_FAMILY FAMILY OUT_FILE [--face ...]

Faces are given in the order the system falls back through them; faces of one
FAMILY (its weights) form one step. The first step keeps every character of the
interface it has; a later step only the symbols and punctuation of U+2000 to
U+2BFF that no earlier step has, so letters of other scripts keep the system's
own fallback.
"""

import argparse
import io
import json
import pathlib
import sys
import unicodedata

from fontTools import subset
from fontTools.ttLib import TTCollection, TTFont

# Characters kept whatever the texts say: what typed or pasted text around
# the interface's own most often holds.
KEPT_RANGES = (
    (0x20, 0x7E),      # printable ASCII
    (0xA0, 0xFF),      # Latin-1
    (0x2010, 0x205E),  # general punctuation
    (0x3000, 0x303F),  # CJK symbols and punctuation
    (0xFF01, 0xFF5E),  # full-width forms
)
SYMBOLS = (0x2000, 0x2BFF)  # punctuation, arrows, mathematical and technical signs, shapes, dingbats
SOURCE_SUFFIXES = {".cpp", ".h"}
KEPT_NAME_IDS = (0, 5, 13, 14)  # copyright, version, licence and its address
OFL_TEXT = "This Font Software is licensed under the SIL Open Font License, Version 1.1."
OFL_URL = "https://openfontlicense.org"


def texts_of(value):
    if isinstance(value, str):
        yield value
    elif isinstance(value, dict):
        for item in value.values():
            yield from texts_of(item)
    elif isinstance(value, list):
        for item in value:
            yield from texts_of(item)


def interface_characters(strings_json, sources_dir):
    characters = set()
    with open(strings_json, encoding="utf-8") as data:
        for text in texts_of(json.load(data)):
            characters.update(text)
    for path in sorted(pathlib.Path(sources_dir).rglob("*")):
        if path.suffix in SOURCE_SUFFIXES:
            characters.update(ch for ch in path.read_text(encoding="utf-8") if ord(ch) > 0x7E)
    for first, last in KEPT_RANGES:
        characters.update(chr(code) for code in range(first, last + 1))
    return {ch for ch in characters if unicodedata.category(ch) != "Cc"}


def is_symbol(ch):
    return SYMBOLS[0] <= ord(ch) <= SYMBOLS[1] and unicodedata.category(ch)[0] in "PS"


def face_named(path, family):
    if path.endswith((".ttc", ".otc")):
        for number, font in enumerate(TTCollection(path, lazy=True).fonts):
            if font["name"].getDebugName(1) == family:
                return TTFont(path, fontNumber=number)
        sys.exit(f"{path}: no face of the family {family!r}")
    font = TTFont(path)
    if font["name"].getDebugName(1) != family:
        sys.exit(f"{path}: not a face of the family {family!r}")
    return font


def rename(font, source_family, family):
    table = font["name"]
    style = table.getDebugName(2) or "Regular"
    postscript = family.replace(" ", "") + "-" + style.replace(" ", "")
    names = {1: family, 2: style, 3: postscript, 4: family if style in ("Regular", "Book") else f"{family} {style}",
             6: postscript}
    if table.getDebugName(13) is None and source_family.startswith("Noto"):
        names.update({13: OFL_TEXT, 14: OFL_URL})
    # Every other record (typographic and localised names among them) would
    # still say the old name.
    table.names = [record for record in table.names if record.nameID in KEPT_NAME_IDS]
    for name_id, text in names.items():
        table.setName(text, name_id, 3, 1, 0x409)
        table.setName(text, name_id, 1, 0, 0)
    if "CFF " in font:
        cff = font["CFF "].cff
        cff.fontNames = [postscript]
        top = cff.topDictIndex[0]
        if hasattr(top, "FamilyName"):
            top.FamilyName = family
        if hasattr(top, "FullName"):
            top.FullName = names[4]


def cut(font, characters):
    options = subset.Options()
    options.name_IDs = ["*"]
    options.name_languages = ["*"]
    options.notdef_outline = True
    subsetter = subset.Subsetter(options)
    subsetter.populate(unicodes=sorted(ord(ch) for ch in characters))
    subsetter.subset(font)


def write_if_changed(font, path):
    """Leaves an unchanged face untouched: the build then does not embed it and
    link the library again after every edit of a source."""
    data = io.BytesIO()
    font.recalcTimestamp = False  # the source face's date, so a cut is the same bytes each time
    font.save(data)
    if path.exists() and path.read_bytes() == data.getvalue():
        return
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_bytes(data.getvalue())


def main():
    parser = argparse.ArgumentParser(usage=__doc__)
    parser.add_argument("--texts", required=True)
    parser.add_argument("--sources", required=True)
    parser.add_argument("--face", nargs=4, action="append", required=True,
                        metavar=("SOURCE_FILE", "SOURCE_FAMILY", "FAMILY", "OUT_FILE"))
    arguments = parser.parse_args()

    wanted = interface_characters(arguments.texts, arguments.sources)
    covered = set()
    shares = {}  # family -> the characters its faces keep
    for source_file, source_family, family, out_file in arguments.face:
        font = face_named(source_file, source_family)
        if family not in shares:
            has = {ch for ch in wanted if ord(ch) in font.getBestCmap()}
            if covered:  # a fallback step: symbols only
                has = {ch for ch in has - covered if is_symbol(ch)}
            shares[family] = has
            covered |= has
        cut(font, shares[family])
        rename(font, source_family, family)
        write_if_changed(font, pathlib.Path(out_file))


if __name__ == "__main__":
    main()
