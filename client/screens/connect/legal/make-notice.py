#!/usr/bin/env python3
"""Writes NOTICE (the program's notices and the credits of what it ships) and LICENSE (the
program's licence) from the Debian packages' copyright files. Run by hand after the list of
shipped libraries changes (python3 client/screens/connect/legal/make-notice.py); the output is committed,
so the build and the program read nothing from /usr/share."""
import pathlib, re, sys

HERE = pathlib.Path(__file__).resolve().parent
DOC = pathlib.Path("/usr/share/doc")
COMMON = pathlib.Path("/usr/share/common-licenses")

# (what the program uses, Debian package whose copyright file describes it)
SHIPPED = [
    ("Qt 6 (Core, Gui, Network, D-Bus)", "libqt6core6"),
    ("Qt 6 Quick, QML and Quick Controls", "libqt6quick6"),
    ("Qt 6 Multimedia", "libqt6multimedia6"),
    ("FFmpeg (libavcodec, libavformat, libavutil)", "libavcodec59"),
    ("OpenSSL 3", "libssl3"),
    ("Avahi client library", "libavahi-client3"),
    ("libsecret", "libsecret-1-0"),
    ("libyuv", "libyuv0"),
    ("ICU", "libicu72"),
    ("nlohmann-json", "nlohmann-json3-dev"),
    ("Asio", "libasio-dev"),
    ("Linux-PAM", "libpam0g"),
    ("Noto Sans CJK (font)", "fonts-noto-cjk"),
    ("WenQuanYi Bitmap Song (font)", "xfonts-wqy"),
    ("GNU Unifont (font)", "fonts-unifont"),
    ("DejaVu fonts", "fonts-dejavu-core"),
]

HEADER = """Velnor Tovi Remote for Linux
Copyright Velnor. Licensed under the Apache License, Version 2.0 (see LICENSE).

Velnor Tovi Remote is based on an earlier open-source project, modified and maintained by Velnor.
The earlier project's author does not endorse this product.

This program uses the libraries and fonts below, as shipped by Debian 12. For each: its copyright
holders and licence as Debian's copyright file for the package states them. The full texts of the
licences those files refer to follow at the end.
"""


def paragraphs(text):
    """The paragraphs of a machine-readable copyright file: fields with their continuation lines."""
    out = []
    for block in re.split(r"\n\s*\n", text):
        fields, last = {}, None
        for line in block.splitlines():
            if line[:1] in (" ", "\t") and last:
                fields[last].append(line[1:] if line[1:].strip() != "." else "")
            elif ":" in line:
                last, value = line.split(":", 1)
                fields[last] = [value.strip()]
        if fields:
            out.append(fields)
    return out


def common_refs(text):
    return set(re.findall(r"/usr/share/common-licenses/([A-Za-z0-9.+-]+?)[\"'.,;]?(?=\s|$|[\"'])", text))


def section(title, package, wanted):
    path = DOC / package / "copyright"
    text = path.read_text(encoding="utf-8")
    lines = [title, "=" * len(title), f"Debian package: {package}", ""]
    paras = paragraphs(text)
    if not paras or "Format" not in paras[0]:
        # Not machine-readable: the file as it stands.
        lines.append(text.strip())
        wanted |= common_refs(text)
        return "\n".join(lines)
    head = paras[0]
    for key in ("Upstream-Name", "Source"):
        if key in head:
            lines.append(f"{key}: {head[key][0]}")
    main = next((p for p in paras if p.get("Files", [""])[0].split() [:1] == ["*"]), None)
    if main is None:
        lines.append(text.strip())
        return "\n".join(lines)
    lines.append("Copyright: " + "\n           ".join(l for l in main.get("Copyright", [""]) if l.strip()))
    licence = main.get("License", [""])
    name = licence[0]
    lines.append(f"License: {name}")
    body = "\n".join(licence[1:]).strip()
    names = [n.strip() for n in re.split(r"\s+or\s+|\s+and\s+", name) if n.strip()]
    for n in names:
        standalone = next((p for p in paras if "Files" not in p and p.get("License", [""])[0] == n), None)
        if standalone:
            body += ("\n\n" if body else "") + "\n".join(standalone["License"][1:]).strip()
    if body:
        lines += ["", body]
    wanted |= common_refs(body)
    return "\n".join(lines)


def main():
    wanted = set()
    parts = [HEADER]
    for title, package in SHIPPED:
        parts.append(section(title, package, wanted))
    # LGPL-3 adds permissions to the GPL-3, whose text it needs.
    if "LGPL-3" in wanted:
        wanted.add("GPL-3")
    shown = set()
    for name in sorted(sorted(wanted), key=lambda n: (COMMON / n).is_symlink()):
        target = (COMMON / name).resolve()
        # A name that is a link to another text ("GPL" to "GPL-3") is that text.
        if not target.exists() or target in shown:
            continue
        shown.add(target)
        name = target.name
        title = f"Full text: {name} (/usr/share/common-licenses/{name})"
        parts.append(title + "\n" + "=" * len(title) + "\n" + target.read_text(encoding="utf-8").strip())
    (HERE / "NOTICE").write_text("\n\n\n".join(parts) + "\n", encoding="utf-8")
    (HERE / "LICENSE").write_text((COMMON / "Apache-2.0").read_text(encoding="utf-8"), encoding="utf-8")
    print(f"NOTICE: {len(SHIPPED)} packages, full texts: {', '.join(sorted(wanted))}")


if __name__ == "__main__":
    sys.exit(main())
