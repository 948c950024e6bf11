#!/usr/bin/env python3
"""Every file quellon-grid reads or writes in a user's folder goes through the reader
(src/data/wholeFile, src/data/confinedOpen) and the writer (src/data/safeFile) of the data
library, which confine opens beneath a folder, follow no link the user did not name and bound
what they read. So no code of src/gridTool or src/level opens, creates, renames or removes a file
by path itself: this scans their sources, comments and string literals left out, and names every
call that does. The scanner is first run on a table of small snippets, so that a rule that stops
seeing a call fails here rather than letting the call through.
"""

import argparse
import pathlib
import re
import sys

# The C and POSIX calls that open, create, rename or remove a file by its name.
POSIX_CALLS = (
    "open|openat|openat2|creat|fopen|freopen|opendir|mkdir|mkdirat|mkfifo|mkfifoat|mknod|"
    "mknodat|rename|renameat|renameat2|unlink|unlinkat|rmdir|remove|link|linkat|symlink|"
    "symlinkat|truncate|chmod|chown|lchown|mkstemp|mkostemp|mkdtemp|tmpfile|tmpnam")
# A call qualified with the global scope (`::open(`), not a member's (`Walk::open(`, `w.open(`).
GLOBAL_CALL = re.compile(r"(?<![\w>.])::(?P<name>" + POSIX_CALLS + r")\s*\(")
# The same unqualified, where an expression starts: after `(`, `,`, `=`, `!`, `{`, `;`, `?`,
# `&`, `|` or `return`; a declaration (`LevelSource open(`) has a type before it instead.
BARE_CALL = re.compile(r"(?:(?<=[(,=!{;?&|])|(?<=\breturn))\s*(?P<name>" + POSIX_CALLS +
                       r")\s*\(")
# A function of the file's own by one of those names (`bool open(Kind kind) {`): a bare call of
# the name there is a call of it.
OWN_FUNCTION = re.compile(r"\b(?!return\b)[A-Za-z_][\w:<>]*[\s*&]+(?P<name>" + POSIX_CALLS +
                          r")\s*\([^;{}]*\)\s*(?:const\s*)?(?:noexcept\s*)?[{;]")
# The standard library's file streams and the file system library's writes.
STREAMS = re.compile(r"\bstd::(?P<name>(?:basic_)?[io]?fstream|(?:basic_)?filebuf)\b")
FILESYSTEM_WRITES = re.compile(
    r"\b(?:std::filesystem|std::experimental::filesystem|fs)::(?P<name>create_directory|"
    r"create_directories|create_hard_link|create_symlink|create_directory_symlink|copy|"
    r"copy_file|copy_symlink|remove|remove_all|rename|resize_file|permissions|"
    r"last_write_time)\s*\(")
# std::rename always names files; std::remove does when it takes one argument (the algorithm
# of <algorithm> takes three).
STD_CALL = re.compile(r"\bstd::(?P<name>rename|remove|fopen|freopen|tmpfile|tmpnam)\s*\(")
SYSCALL = re.compile(r"\bsyscall\s*\(\s*SYS_(?P<name>" + POSIX_CALLS + r")\b")


def blank_comments_and_literals(text):
    """The text with comments, string and character literals (raw strings too) turned into
    spaces, line feeds kept, so that positions still give the line."""
    out = []
    i = 0
    n = len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            end = text.find("\n", i)
            end = n if end < 0 else end
            out.append(" " * (end - i))
            i = end
        elif text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = n if end < 0 else end + 2
            out.append(re.sub(r"[^\n]", " ", text[i:end]))
            i = end
        elif c == "R" and text.startswith('R"', i) and (i == 0 or not text[i - 1].isalnum()):
            open_paren = text.find("(", i + 2)
            delimiter = text[i + 2:open_paren]
            end = text.find(")" + delimiter + '"', open_paren)
            end = n if end < 0 else end + len(delimiter) + 2
            out.append(re.sub(r"[^\n]", " ", text[i:end]))
            i = end
        elif c in "\"'":
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            end = min(j + 1, n)
            out.append(c + " " * (end - i - 2) + c if end - i >= 2 else text[i:end])
            i = end
        else:
            out.append(c)
            i += 1
    return "".join(out)


def top_level_arguments(text, start):
    """How many arguments the call whose "(" is at `start` has at its top level (0 for none)."""
    depth = 0
    count = 0
    seen = False
    for c in text[start:]:
        if c in "([{":
            depth += 1
            if depth == 1:
                continue
        elif c in ")]}":
            depth -= 1
            if depth == 0:
                return count + (1 if seen else 0)
        elif c == "," and depth == 1:
            count += 1
            continue
        if depth >= 1 and not c.isspace():
            seen = True
    return count + (1 if seen else 0)


def violations(text):
    """(line, call) for each call of the source text that opens, creates, renames or removes a
    file by path."""
    code = blank_comments_and_literals(text)
    own = {match.group("name") for match in OWN_FUNCTION.finditer(code)}
    found = []
    for pattern in (GLOBAL_CALL, BARE_CALL, STREAMS, FILESYSTEM_WRITES, SYSCALL):
        for match in pattern.finditer(code):
            if pattern is BARE_CALL and match.group("name") in own:
                continue
            found.append((match.start("name"), match.group("name")))
    for match in STD_CALL.finditer(code):
        name = match.group("name")
        if name == "remove" and top_level_arguments(code, match.end() - 1) != 1:
            continue
        found.append((match.start("name"), "std::" + name))
    return sorted({(code.count("\n", 0, at) + 1, name) for at, name in found})


# Snippets and the calls the scanner must name in them.
CASES = [
    ("a global open by path", 'int fd = ::open(path.c_str(), O_RDONLY);', ["open"]),
    ("openat beside a descriptor", "FileDescriptor f(::openat(dir, name, O_RDONLY));",
     ["openat"]),
    ("a bare fopen", 'FILE* f = fopen("x", "r");', ["fopen"]),
    ("a returned bare open", "return open(p, O_RDONLY);", ["open"]),
    ("mkdir", "if (::mkdir(folder.c_str(), 0777) == 0) {}", ["mkdir"]),
    ("rename and unlink", "::rename(a, b); ::unlinkat(d, n, 0);", ["rename", "unlinkat"]),
    ("an output stream", 'std::ofstream out(path);', ["ofstream"]),
    ("an input stream", 'std::ifstream in(path, std::ios::binary);', ["ifstream"]),
    ("a file system write", "fs::create_directories(dir / \"x\");", ["create_directories"]),
    ("a file system removal", "std::filesystem::remove_all(dir);", ["remove_all"]),
    ("C's remove", 'std::remove(path.c_str());', ["std::remove"]),
    ("openat2 as a system call", "syscall(SYS_openat2, dir, p, &how, sizeof how);",
     ["openat2"]),
    ("the remove algorithm", "s.erase(std::remove(s.begin(), s.end(), ':'), s.end());", []),
    ("a member named open", "LevelSource source = walk->open(file); walk.open(x);", []),
    ("a declaration named open", "  LevelSource open(const std::filesystem::path& relative);",
     []),
    ("a qualified member", "LevelSource FolderWalk::open(const fs::path& relative) {", []),
    ("a function of the file's own named open",
     "bool open(Kind kind) { return true; }\nbool start() { return open(Kind::Object); }", []),
    ("a bare open beside a function of another name",
     "bool start(Kind kind) { return open(path, O_RDONLY); }", ["open"]),
    ("the reader's door", "const FileDescriptor fd = wholefile::openRegular(path, reason);",
     []),
    ("a comment", "// ::open(path) would follow links\n/* std::ofstream out; */", []),
    ("a string", 'err << "cannot ::open(it) or std::ofstream";', []),
    ("a raw string", 'const char* t = R"(::unlink(x) std::ofstream)";', []),
    ("a path's own operations", "fs::path(p).parent_path().filename();", []),
]


def self_test():
    failed = 0
    for name, snippet, expected in CASES:
        got = [call for _, call in violations(snippet)]
        if sorted(got) != sorted(expected):
            print(f"FAIL: the scanner on {name!r}: named {got}, expected {expected}")
            failed += 1
    return failed


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--source", required=True, help="the project's source folder")
    args = parser.parse_args()
    failed = self_test()
    root = pathlib.Path(args.source)
    scanned = 0
    for folder in ("src/gridTool", "src/level"):
        for path in sorted((root / folder).rglob("*")):
            if path.suffix not in (".cpp", ".h"):
                continue
            scanned += 1
            for line, call in violations(path.read_text(encoding="utf-8")):
                print(f"FAIL: {path.relative_to(root)}:{line}: {call} opens, creates, renames or "
                      "removes a file by path; use the reader (data/wholeFile.h, "
                      "data/confinedOpen.h) or the writer (data/safeFile.h, gridTool/outputFile.h)")
                failed += 1
    if scanned == 0:
        print(f"FAIL: no source file under {root}/src/gridTool or src/level")
        failed += 1
    if failed:
        return 1
    print(f"every file of src/gridTool and src/level leaves files to the reader and the writer "
          f"({scanned} files)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
