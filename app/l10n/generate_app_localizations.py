#!/usr/bin/env python3
"""Generates the AppLocalizations interface and its tables from l10n/strings.json.

Usage: generate_app_localizations.py <strings.json> <output dir>

Writes <output dir>/app_localizations.h and app_localizations_tables.cpp, each only
when its content changes, so an unchanged data file rebuilds nothing. Every fallback
(English for two-language keys, simplified for traditional Chinese) is resolved
here, so the tables hold a final text for every key.
"""

import json
import re
import sys
from pathlib import Path

KINDS = {"all": "full", "en_zh": "twoLanguage", "one": "singleText"}
PARAM_TYPES = {"text": "const QString &", "number": "qint64 "}
REQUIRED_TABLES = ("en", "zh", "zh_TW")
TRADITIONAL = "zh_TW"
PLACEHOLDER = re.compile(r"\{([A-Za-z][A-Za-z0-9]*)\}")
KEY_NAME = re.compile(r"^[a-z][A-Za-z0-9]*$")
CPP_KEYWORDS = {
    "alignas", "alignof", "and", "and_eq", "asm", "auto", "bitand", "bitor", "bool", "break", "case",
    "catch", "char", "char8_t", "char16_t", "char32_t", "class", "compl", "concept", "const", "consteval",
    "constexpr", "constinit", "const_cast", "continue", "co_await", "co_return", "co_yield", "decltype",
    "default", "delete", "do", "double", "dynamic_cast", "else", "enum", "explicit", "export", "extern",
    "false", "float", "for", "friend", "goto", "if", "inline", "int", "long", "mutable", "namespace", "new",
    "noexcept", "not", "not_eq", "nullptr", "operator", "or", "or_eq", "private", "protected", "public",
    "register", "reinterpret_cast", "requires", "return", "short", "signed", "sizeof", "static",
    "static_assert", "static_cast", "struct", "switch", "template", "this", "thread_local", "throw", "true",
    "try", "typedef", "typeid", "typename", "union", "unsigned", "using", "virtual", "void", "volatile",
    "wchar_t", "while", "xor", "xor_eq",
    # Qt's keyword macros
    "signals", "slots", "emit", "foreach", "forever",
}


class DataError(Exception):
    pass


class Key:
    def __init__(self, name, group, kind, params, texts, has_traditional):
        self.name = name
        self.group = group
        self.kind = kind
        self.params = params  # list of (name, type)
        self.texts = texts  # table code -> final text with positional placeholders
        self.has_traditional = has_traditional

    @property
    def member(self):
        return self.name + "_" if self.name in CPP_KEYWORDS else self.name


def check_text(key, table, text, params, not_shown):
    if not isinstance(text, str) or not text:
        raise DataError(f"key {key}: the {table} text is missing or empty")
    names = PLACEHOLDER.findall(text)
    if "{" in PLACEHOLDER.sub("", text) or "}" in PLACEHOLDER.sub("", text):
        raise DataError(f"key {key}: the {table} text has a brace outside a placeholder")
    unknown = [n for n in names if n not in params]
    if unknown:
        raise DataError(f"key {key}: the {table} text names unknown values {unknown}")
    missing = [p for p in params if p not in not_shown and p not in names]
    if missing:
        raise DataError(f"key {key}: the {table} text leaves out {missing}")
    order = list(params)
    return PLACEHOLDER.sub(lambda m: "{%d}" % order.index(m.group(1)), text)


def read_key(name, group, entry, tables):
    if not KEY_NAME.match(name):
        raise DataError(f"key {name}: not a valid member name")
    kind = entry.get("kind")
    if kind not in KINDS:
        raise DataError(f"key {name}: unknown kind {kind!r}")
    params = entry.get("params", {})
    for pname, ptype in params.items():
        if ptype not in PARAM_TYPES:
            raise DataError(f"key {name}: value {pname} has unknown type {ptype!r}")
    not_shown = entry.get("notShown", [])
    if any(p not in params for p in not_shown):
        raise DataError(f"key {name}: notShown names an unknown value")
    meta = {"kind", "params", "notShown"}
    given = {k: v for k, v in entry.items() if k not in meta}

    if kind == "one":
        if set(given) != {"text"}:
            raise DataError(f"key {name}: a single-text key has exactly one field 'text'")
        text = check_text(name, "single", given["text"], params, not_shown)
        texts = {t: text for t in tables}
        return Key(name, group, KINDS[kind], list(params.items()), texts, False)

    allowed = set(tables) if kind == "all" else {"en", "zh", TRADITIONAL}
    stray = set(given) - allowed
    if stray:
        raise DataError(f"key {name}: unexpected fields {sorted(stray)} for kind {kind}")
    required = [t for t in tables if t != TRADITIONAL] if kind == "all" else ["en", "zh"]
    for table in required:
        if table not in given:
            raise DataError(f"key {name}: the {table} text is missing")
    own = {t: check_text(name, t, v, params, not_shown) for t, v in given.items()}
    texts = {}
    for table in tables:
        if table in own:
            texts[table] = own[table]
        elif table == TRADITIONAL:
            texts[table] = own["zh"]
        else:
            texts[table] = own["en"]
    return Key(name, group, KINDS[kind], list(params.items()), texts, TRADITIONAL in own)


def read_data(path):
    data = json.loads(Path(path).read_text(encoding="utf-8"))
    tables = data.get("tables", [])
    for required in REQUIRED_TABLES:
        if required not in tables:
            raise DataError(f"the table list lacks {required}")
    if len(set(tables)) != len(tables):
        raise DataError("the table list repeats a table")
    keys, seen = [], set()
    for group in data.get("groups", []):
        for name, entry in group["keys"].items():
            if name in seen:
                raise DataError(f"key {name}: listed twice")
            seen.add(name)
            keys.append(read_key(name, group["name"], entry, tables))
    if not keys:
        raise DataError("no keys")
    return tables, keys


def cpp_string(text):
    out = []
    for ch in text:
        code = ord(ch)
        if ch == "\\":
            out.append("\\\\")
        elif ch == '"':
            out.append('\\"')
        elif ch == "\n":
            out.append("\\n")
        elif code < 0x20 or code == 0x7F or code in (0xA0, 0x202F) or 0x2000 <= code <= 0x200F:
            out.append("\\u%04X" % code)
        else:
            out.append(ch)
    return 'u"' + "".join(out) + '"'


def table_identifier(code):
    return "".join(part.capitalize() for part in code.split("_"))


def header(tables, keys):
    lines = [
        "// Generated from l10n/strings.json by app/l10n/generate_app_localizations.py.",
        "// Edit the data file; this file is rewritten on every build.",
        "#pragma once",
        "",
        '#include "l10n/placeholder_text.h"',
        "",
        "#include <QString>",
        "#include <QStringView>",
        "#include <QtGlobal>",
        "",
        "#include <array>",
        "",
        "namespace solvane::l10n {",
        "",
        "// How a key's texts spread over the tables.",
        "enum class KeyKind {",
        "    full,        // a text of its own in every table",
        "    twoLanguage, // English and simplified Chinese; other tables fall back",
        "    singleText,  // the same text in every table",
        "};",
        "",
        "struct KeyInfo {",
        "    const char *name;",
        "    KeyKind kind;",
        "    bool hasTraditionalText; // zh_TW carries a text of its own",
        "    int parameterCount;",
        "};",
        "",
        "// Every text the interface translates: one member per key. A table is a",
        "// compiled-in constant, so reading a text never looks anything up.",
        "class AppLocalizations {",
        "public:",
        f"    static constexpr int kKeyCount = {len(keys)};",
        f"    static constexpr int kTableCount = {len(tables)};",
        "",
        "    // The tables in the order of the supported locales (" + ", ".join(tables) + ").",
        "    static const std::array<const AppLocalizations *, kTableCount> &tables();",
        "    // Every key, in the order of the data file; the index is the one text() takes.",
        "    static const std::array<KeyInfo, kKeyCount> &keys();",
        "",
        '    // The table\'s code: a language code, or language "_" region for a regional table.',
        "    const char *code() const { return m_code; }",
        "    // The text of a key by index; a sentence key gives its pattern with {0}, {1}, ...",
        "    QString text(int key) const",
        "    {",
        "        const QStringView view = m_texts[key];",
        "        return QString::fromRawData(reinterpret_cast<const QChar *>(view.data()), view.size());",
        "    }",
    ]
    group = None
    for index, key in enumerate(keys):
        if key.group != group:
            group = key.group
            lines += ["", f"    // {group}"]
        if not key.params:
            lines.append(f"    QString {key.member}() const {{ return text({index}); }}")
            continue
        used = set()
        for text in key.texts.values():
            used.update(int(n) for n in re.findall(r"\{(\d+)\}", text))
        args, values = [], []
        for position, (pname, ptype) in enumerate(key.params):
            if position not in used:
                # A value no sentence shows keeps its place in the signature only.
                args.append(f"[[maybe_unused]] {PARAM_TYPES[ptype]}{pname}")
                values.append("QString()")
                continue
            args.append(f"{PARAM_TYPES[ptype]}{pname}")
            values.append(pname if ptype == "text" else f"QString::number({pname})")
        lines.append(f"    QString {key.member}({', '.join(args)}) const")
        lines.append("    {")
        lines.append(f"        return fillPlaceholders(m_texts[{index}], {{{', '.join(values)}}});")
        lines.append("    }")
    lines += [
        "",
        "private:",
        "    constexpr AppLocalizations(const char *code, const QStringView *texts)",
        "        : m_code(code), m_texts(texts) {}",
        "",
        "    const char *m_code;",
        "    const QStringView *m_texts;",
        "",
        "    friend struct AppLocalizationsTables;",
        "};",
        "",
        "} // namespace solvane::l10n",
        "",
    ]
    return "\n".join(lines)


def tables_source(tables, keys):
    pool, pool_index = [], {}
    for key in keys:
        for table in tables:
            text = key.texts[table]
            if text not in pool_index:
                pool_index[text] = len(pool)
                pool.append(text)
    lines = [
        "// Generated from l10n/strings.json by app/l10n/generate_app_localizations.py.",
        "// Edit the data file; this file is rewritten on every build.",
        '#include "l10n/app_localizations.h"',
        "",
        "namespace solvane::l10n {",
        "",
        "namespace {",
        "",
        "// Each distinct text once; the tables point into this pool.",
    ]
    lines += [f"constexpr char16_t s{i}[] = {cpp_string(text)};" for i, text in enumerate(pool)]
    for table in tables:
        lines += ["", f"constexpr QStringView k{table_identifier(table)}Texts[] = {{"]
        refs = [f"s{pool_index[key.texts[table]]}" for key in keys]
        for start in range(0, len(refs), 12):
            lines.append("    " + ", ".join(refs[start:start + 12]) + ",")
        lines.append("};")
    lines += ["", "} // namespace", "", "struct AppLocalizationsTables {"]
    for table in tables:
        ident = table_identifier(table)
        lines.append(f'    static constexpr AppLocalizations k{ident}{{"{table}", k{ident}Texts}};')
    lines += ["};", ""]
    lines.append("const std::array<const AppLocalizations *, AppLocalizations::kTableCount> &AppLocalizations::tables()")
    lines.append("{")
    lines.append("    static constexpr std::array<const AppLocalizations *, kTableCount> all{")
    for table in tables:
        lines.append(f"        &AppLocalizationsTables::k{table_identifier(table)},")
    lines += ["    };", "    return all;", "}", ""]
    lines.append("const std::array<KeyInfo, AppLocalizations::kKeyCount> &AppLocalizations::keys()")
    lines.append("{")
    lines.append("    static constexpr std::array<KeyInfo, kKeyCount> all{{")
    for key in keys:
        trad = "true" if key.has_traditional else "false"
        lines.append(f'        {{"{key.name}", KeyKind::{key.kind}, {trad}, {len(key.params)}}},')
    lines += ["    }};", "    return all;", "}", "", "} // namespace solvane::l10n", ""]
    return "\n".join(lines)


def write_if_changed(path, content):
    if path.exists() and path.read_text(encoding="utf-8") == content:
        return
    path.write_text(content, encoding="utf-8")


def main(argv):
    if len(argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    source, out_dir = argv[1], Path(argv[2])
    try:
        tables, keys = read_data(source)
    except (DataError, KeyError, ValueError) as error:
        print(f"{source}: {error}", file=sys.stderr)
        return 1
    out_dir.mkdir(parents=True, exist_ok=True)
    write_if_changed(out_dir / "app_localizations.h", header(tables, keys))
    write_if_changed(out_dir / "app_localizations_tables.cpp", tables_source(tables, keys))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
