#!/usr/bin/env python3
"""Every link of README.md and of the manual (docs/*.md) resolves: a relative
link names a file or folder that exists, and its #anchor is the slug of a
heading on the target page, as GitHub makes it (lower case, punctuation
dropped, spaces as "-", a repeated heading's slug with "-1", "-2", ...). So do
the mentions of a page's anchor in the sources (`docs/tvxgen.md#...` in a
comment, an error message or a test).

Run with the source tree as its argument, or with none from tests/."""

import os
import re
import sys
import tempfile
import unittest

FENCE = re.compile(r"^ *```")
HEADING = re.compile(r"^(#{1,6}) +(.*?) *#* *$")
INLINE_CODE = re.compile(r"`[^`]*`")
# [text](target) and [text](target "title"); an image's ![...](...) too.
LINK = re.compile(r"\[[^\]]*\]\(([^)\s]+)(?: +\"[^\"]*\")?\)")
REFERENCE = re.compile(r"^ {0,3}\[[^\]]+\]: *(\S+)")
# A page's anchor named in a source file: README.md#... or docs/<page>.md#...
MENTION = re.compile(r"\b((?:docs/)?[A-Za-z0-9_-]+\.md)#([A-Za-z0-9_-]+)")
SOURCE_SUFFIXES = (".cc", ".h", ".py", ".cmake", ".txt", ".sh", ".md", ".in")
SKIPPED_FOLDERS = {".git", "build", "regressions", "corpus"}


def prose_lines(text):
    """The lines of a Markdown page outside fenced blocks."""
    inside = False
    for line in text.splitlines():
        if FENCE.match(line):
            inside = not inside
            continue
        if not inside:
            yield line


def slug(heading):
    """GitHub's anchor of a heading's text."""
    text = heading.replace("`", "").lower()
    text = re.sub(r"[^\w\- ]", "", text)
    return text.replace(" ", "-")


def anchors(path):
    """The anchors of the page at `path`, in the order of its headings."""
    with open(path, encoding="utf-8") as page:
        text = page.read()
    seen = {}
    result = set()
    for line in prose_lines(text):
        match = HEADING.match(line)
        if not match:
            continue
        base = slug(match.group(2))
        count = seen.get(base, 0)
        seen[base] = count + 1
        result.add(base if count == 0 else f"{base}-{count}")
    return result


def pages(root):
    """README.md and the manual's pages, relative to `root`."""
    found = ["README.md"]
    docs = os.path.join(root, "docs")
    if os.path.isdir(docs):
        found += sorted(os.path.join("docs", name) for name in os.listdir(docs)
                        if name.endswith(".md"))
    return found


def check_target(root, page, target, cache):
    """The fault of the link `target` of `page` (relative to root), or None."""
    if re.match(r"^[a-z][a-z0-9+.-]*:", target):
        return None  # a URL, not checked here
    path, _, anchor = target.partition("#")
    folder = os.path.dirname(os.path.join(root, page))
    full = os.path.normpath(os.path.join(folder, path)) if path else os.path.join(root, page)
    if not os.path.exists(full):
        return f"{page}: link {target}: no file {os.path.relpath(full, root)}"
    if not anchor:
        return None
    if not full.endswith(".md"):
        if re.fullmatch(r"L\d+(-L\d+)?", anchor):
            return None
        return f"{page}: link {target}: an anchor into a file that is not a page"
    if full not in cache:
        cache[full] = anchors(full)
    if anchor not in cache[full]:
        return (f"{page}: link {target}: {os.path.relpath(full, root)} has no heading "
                f"whose anchor is #{anchor}")
    return None


def page_faults(root):
    faults = []
    cache = {}
    for page in pages(root):
        with open(os.path.join(root, page), encoding="utf-8") as text:
            lines = list(prose_lines(text.read()))
        for line in lines:
            line = INLINE_CODE.sub("", line)
            targets = LINK.findall(line) + REFERENCE.findall(line)
            for target in targets:
                fault = check_target(root, page, target, cache)
                if fault:
                    faults.append(fault)
    return faults


def mention_faults(root):
    """Mentions of a page's anchor in the source tree that do not resolve."""
    faults = []
    cache = {}
    for folder, subfolders, names in os.walk(root):
        subfolders[:] = sorted(s for s in subfolders if s not in SKIPPED_FOLDERS)
        for name in sorted(names):
            if not name.endswith(SOURCE_SUFFIXES):
                continue
            path = os.path.join(folder, name)
            if os.path.samefile(path, __file__):
                continue  # its fixtures' mentions are meant to fail
            try:
                with open(path, encoding="utf-8") as source:
                    text = source.read()
            except (UnicodeDecodeError, OSError):
                continue
            relative = os.path.relpath(path, root)
            for match in MENTION.finditer(text):
                page, anchor = match.groups()
                # A page links its own anchors relative to itself; elsewhere
                # a mention names the page from the top of the tree.
                if relative.endswith(".md") and relative.startswith(("docs", "README")):
                    continue
                fault = check_target(root, "README.md", f"{page}#{anchor}", cache)
                if fault:
                    faults.append(f"{relative}: {fault.split(': ', 1)[1]}")
    return faults


ROOT = os.path.abspath(sys.argv.pop(1) if len(sys.argv) > 1 else
                       os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as out:
        out.write(text)


class DocsLinksTest(unittest.TestCase):
    def test_every_link_of_the_pages_resolves(self):
        self.assertEqual(page_faults(ROOT), [])

    def test_every_mention_of_a_page_anchor_in_the_sources_resolves(self):
        self.assertEqual(mention_faults(ROOT), [])

    def test_faults_are_found_and_good_links_pass(self):
        with tempfile.TemporaryDirectory() as root:
            write(os.path.join(root, "README.md"), "\n".join([
                "# Tarvex",
                "[a](docs/a.md) [b](docs/a.md#the-c-output) [c](docs/a.md#notes-1)",
                "[d](docs/a.md#no-such) [e](docs/none.md) [f](#tarvex) [g](https://x.org/#y)",
                "`[h](docs/none.md)` is code, and so is the block:",
                "```", "[i](docs/none.md)", "```",
                "[j](tools/x.py) [k](tools/x.py#L3) [l](tools/x.py#top) [m](#in-a-block)",
                ""]))
            write(os.path.join(root, "docs", "a.md"), "\n".join([
                "# The `C++` output", "## Notes", "## Notes", "[back](../README.md#tarvex)",
                "```sh", "# in a block", "```", ""]))
            write(os.path.join(root, "tools", "x.py"), "# see docs/a.md#notes, docs/a.md#gone\n")
            self.assertEqual(page_faults(root), [
                "README.md: link docs/a.md#no-such: docs/a.md has no heading whose anchor is "
                "#no-such",
                "README.md: link docs/none.md: no file docs/none.md",
                "README.md: link tools/x.py#top: an anchor into a file that is not a page",
                "README.md: link #in-a-block: README.md has no heading whose anchor is "
                "#in-a-block"])
            self.assertEqual(mention_faults(root), [
                "tools/x.py: link docs/a.md#gone: docs/a.md has no heading whose anchor is "
                "#gone"])


if __name__ == "__main__":
    unittest.main()
