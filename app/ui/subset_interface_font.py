#!/usr/bin/env python3
"""Cuts the interface's CJK faces down to the characters the interface writes.

Where no platform font comes first in the interface's families, the CJK family
draws every text, Latin included. Its faces cover some 65,000 glyphs, and
loading one costs megabytes (the font tables FreeType and HarfBuzz keep, the
file pages they touch), for the few hundred characters the interface shows.
This script keeps, from each face given, the characters of every translated
text and of every non-ASCII literal of the application's sources, printable
ASCII, Latin-1 and the common CJK and general punctuation, and renames the
family so it never stands in for the system's own. Text the interface does not
write (node names, say) falls through to the full system family as before.

usage: subset_interface_font.py STRINGS_JSON SOURCES_DIR SOURCE_FAMILY FAMILY FACE_FILE OUT_FILE [FACE_FILE OUT_FILE...]
Writes to each OUT_FILE the cut face of SOURCE_FAMILY found in FACE_FILE (a font or a collection).
"""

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
SOURCE_SUFFIXES = {".cpp", ".h"}
LICENSE_TEXT = ("This Font Software is licensed under the SIL Open Font License, Version 1.1. "
                "It is a subset of Noto Sans CJK, (c) 2014-2021 Adobe, renamed as the license asks of modified versions.")
LICENSE_URL = "https://openfontlicense.org"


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


def rename(font, family):
    style = font["name"].getDebugName(2) or "Regular"
    postscript = family.replace(" ", "") + "-" + style.replace(" ", "")
    names = {1: family, 2: style, 3: postscript, 4: f"{family} {style}" if style != "Regular" else family,
             6: postscript, 13: LICENSE_TEXT, 14: LICENSE_URL}
    table = font["name"]
    # Every other record (typographic and localised names among them) would
    # still say the old name; only the copyright and version stay.
    table.names = [record for record in table.names if record.nameID in (0, 5)]
    for name_id, text in names.items():
        table.setName(text, name_id, 3, 1, 0x409)
        table.setName(text, name_id, 1, 0, 0)
    if "CFF " in font:
        cff = font["CFF "].cff
        cff.fontNames = [postscript]
        top = cff.topDictIndex[0]
        for key in ("FullName", "FamilyName"):
            if hasattr(top, key):
                setattr(top, key, names[4] if key == "FullName" else family)


def main(argv):
    if len(argv) < 7 or len(argv) % 2 == 0:
        sys.exit(__doc__)
    strings_json, sources_dir, source_family, family, *faces = argv[1:]
    text = "".join(sorted(interface_characters(strings_json, sources_dir)))
    options = subset.Options()
    options.name_IDs = ["*"]
    options.name_languages = ["*"]
    options.notdef_outline = True
    for face_file, out_file in zip(faces[0::2], faces[1::2]):
        font = face_named(face_file, source_family)
        subsetter = subset.Subsetter(options)
        subsetter.populate(text=text)
        subsetter.subset(font)
        rename(font, family)
        pathlib.Path(out_file).parent.mkdir(parents=True, exist_ok=True)
        font.save(out_file)


if __name__ == "__main__":
    main(sys.argv)
