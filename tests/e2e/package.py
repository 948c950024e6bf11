#!/usr/bin/env python3
"""Checks the Debian package made by scripts/package.sh, then installs it as a user would, runs
what it installed and purges it again.

usage: package.py --deb <quellon-editor_VERSION_ARCH.deb> --artifacts <folder>

The package file, as any user: its control fields (a long description naming every command the
packaged quellon-grid's --help lists, as the AppStream metadata does), every file in the place
Debian's policy and the freedesktop standards expect, the MIT licence in the copyright file and
the AppStream metadata, quellon-grid's bash and zsh completion (what the packaged program
writes), lintian without an error, appstreamcli validate on the AppStream metadata,
desktop-file-validate on the desktop entry, man --warnings on every manual page.

The installation, as root only (it changes the system: run it on a throwaway machine):
apt-get install of the file, the editor started by name from / through the PATH under X (an
Xvfb screen of 1600x1200, xdotool, ImageMagick, xclip), its window, start-up log lines and
toolbar; quellon-grid check on a level; apt-get purge, after which no file of the package is
left.
"""

import argparse
import gzip
import os
import re
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import install  # noqa: E402
import xsession as xs  # noqa: E402
from xsession import Failure, log  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
PACKAGE = "quellon-editor"
PROGRAMS = ["quellon-editor", "quellon-grid"]  # in usr/bin
# Each made by the packaged quellon-grid: --generate TEXT.
COMPLETIONS = {"/usr/share/bash-completion/completions/quellon-grid": "complete-bash",
               "/usr/share/zsh/vendor-completions/_quellon-grid": "complete-zsh"}
LEVEL = os.path.join(HERE, "showcase.grid")
COPYRIGHT_FORMAT = "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"
# The start-up lines of an editor that found all its art.
STARTUP_LOG = "Log window\nOne player bricks textures were loaded perfectly.\n"


def project_version():
    with open(os.path.join(ROOT, "CMakeLists.txt")) as f:
        match = re.search(r"project\(\s*\w+\s+VERSION\s+([0-9.]+)", f.read())
    if not match:
        raise Failure("no project() VERSION in CMakeLists.txt")
    return match.group(1)


def control_fields(deb):
    text = xs.run("dpkg-deb", "--field", deb).stdout
    fields, key = {}, ""
    for line in text.splitlines():
        if line[:1].isspace():
            fields[key] += "\n" + line
        else:
            key, _, value = line.partition(":")
            fields[key] = value.strip()
    return fields


def package_paths(deb):
    """Every path in the package, as an absolute path on the installed system, folders with a
    trailing slash removed."""
    paths = []
    for line in xs.run("dpkg-deb", "--contents", deb).stdout.splitlines():
        name = line.split(None, 5)[5].split(" -> ")[0]
        path = os.path.normpath("/" + name)
        if path != "/":
            paths.append(path)
    return paths


def grid_commands(tree):
    """The commands the packaged quellon-grid's --help lists."""
    help_text = xs.run(f"{tree}/usr/bin/quellon-grid", "--help").stdout
    listed = re.search(r"^Subcommands:\n((?:  .*\n)+)", help_text, re.M)
    if not listed:
        raise Failure(f"the packaged quellon-grid --help lists no commands:\n{help_text}")
    return [line.split()[0] for line in listed.group(1).splitlines()]


def check_names_commands(text, commands, where=""):
    """Fails unless the description `text` names every one of `commands` as an item of its list
    of commands ("..., fmt tidies it, ..."); `where` starts the message."""
    missing = [c for c in commands if not re.search(rf"(: |, | and ){re.escape(c)} ", text)]
    if missing:
        raise Failure(f"{where}the description does not name the quellon-grid commands {missing}")


def check_control(deb, fields, commands):
    version = project_version()
    expected = f"{PACKAGE}_{version}_{fields.get('Architecture')}.deb"
    if fields.get("Package") != PACKAGE or fields.get("Version") != version:
        raise Failure(f"package {fields.get('Package')} {fields.get('Version')}, expected "
                      f"{PACKAGE} {version} (the project() version)")
    if os.path.basename(deb) != expected:
        raise Failure(f"the package file is {os.path.basename(deb)}, expected {expected}")
    if fields.get("Section") not in ("games", "graphics"):
        raise Failure(f"section {fields.get('Section')!r}, expected games or graphics")
    if not re.fullmatch(r".+ <[^@>\s]+@[^@>\s]+>", fields.get("Maintainer", "")):
        raise Failure(f"maintainer {fields.get('Maintainer')!r} is not 'name <address>'")
    summary, _, extended = fields.get("Description", "").partition("\n")
    if not summary or len(extended.splitlines()) < 3:
        raise Failure(f"no summary and extended description: {fields.get('Description')!r}")
    check_names_commands(" ".join(extended.split()), commands)
    # dpkg-shlibdeps names each library's package with the lowest version that has the symbols
    # the programs use; a hand-written line would not know them.
    depends = fields.get("Depends", "")
    for library in ("libc6", "libwxgtk3.2", "libsdl2"):
        if not re.search(rf"(^|, ){library}[-a-z0-9.]* \(>= [^)]+\)", depends):
            raise Failure(f"Depends lacks a computed {library} entry: {depends!r}")
    log(f"control fields: {PACKAGE} {version}, section {fields['Section']}, "
        f"maintainer {fields['Maintainer']}")
    log(f"Depends: {depends}")


def check_metainfo(path, programs, commands):
    result = xs.run("appstreamcli", "validate", "--no-net", path, check=False)
    print(result.stdout.strip(), flush=True)
    if result.returncode != 0:
        raise Failure(f"appstreamcli validate failed on {path}: {result.stderr}")
    component = ET.parse(path).getroot()
    for tag in ("id", "name", "summary", "description"):
        if component.find(tag) is None or not "".join(component.find(tag).itertext()).strip():
            raise Failure(f"{path} has no {tag}")
    launchable = component.find("launchable")
    if launchable is None or launchable.text != f"{PACKAGE}.desktop":
        raise Failure(f"{path}: the launchable should be {PACKAGE}.desktop")
    image = component.find("screenshots/screenshot/image")
    if image is None or not image.text.startswith("https://") or \
            not image.text.endswith("/screenshot.png"):
        raise Failure(f"{path}: the screenshot should be the README picture, screenshot.png")
    if component.findtext("project_license") != "MIT":
        raise Failure(f"{path}: the project licence should be MIT, not "
                      f"{component.findtext('project_license')!r}")
    description = " ".join("".join(component.find("description").itertext()).split())
    check_names_commands(description, commands, f"{path}: ")
    provided = sorted(binary.text for binary in component.findall("provides/binary"))
    if provided != programs:
        raise Failure(f"{path} provides the programs {provided}, the package has {programs}")
    log(f"AppStream metadata {os.path.basename(path)} validated")


def check_manual_page(path):
    with gzip.open(path) as f:
        f.read(1)  # a gzip file
    env = dict(os.environ, LC_ALL="C.UTF-8", MANWIDTH="80")
    result = subprocess.run(["man", "--warnings", "-l", path], stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE, text=True, env=env, timeout=60)
    if result.returncode != 0 or result.stderr.strip():
        raise Failure(f"man --warnings on {path}: {result.stderr.strip()}")


def check_package_file(deb, artifacts, tree):
    """Everything that can be checked without installing. Returns the package's paths."""
    fields = control_fields(deb)
    paths = package_paths(deb)
    xs.run("dpkg-deb", "--extract", deb, tree)
    commands = grid_commands(tree)
    check_control(deb, fields, commands)

    # The editor's own layout: launcher, binary, runtime tree, desktop entry, icons.
    usr = os.path.join(tree, "usr")
    install.check_tree(usr)
    log("launcher, binary, runtime tree, desktop entry and icons in place")

    programs = sorted(os.path.basename(p) for p in paths if os.path.dirname(p) == "/usr/bin")
    if programs != PROGRAMS:
        raise Failure(f"usr/bin holds {programs}, expected {PROGRAMS}")
    metainfo = [p for p in paths if p.startswith("/usr/share/metainfo/")]
    if len(metainfo) != 1 or not metainfo[0].endswith(".metainfo.xml"):
        raise Failure(f"expected one .metainfo.xml under usr/share/metainfo, found {metainfo}")
    check_metainfo(tree + metainfo[0], programs, commands)

    for program in programs:
        page = f"{usr}/share/man/man1/{program}.1.gz"
        install.require_file(page)
        check_manual_page(page)
    log(f"programs {programs} in usr/bin, each with a manual page that man renders without a "
        f"warning")

    doc = f"{usr}/share/doc/{PACKAGE}"
    install.require_file(f"{doc}/changelog.gz")
    install.require_file(f"{doc}/copyright")
    with open(f"{doc}/copyright") as f:
        copyright_text = f.read()
    if not copyright_text.startswith(COPYRIGHT_FORMAT + "\n"):
        raise Failure(f"{doc}/copyright is not in the machine-readable format")
    if "\nFiles: *\n" not in copyright_text or "\nLicense: Expat\n" not in copyright_text:
        raise Failure(f"{doc}/copyright has no 'Files: *' paragraph with the Expat (MIT) License")
    if "\nLicense: Expat\n Permission is hereby granted" not in copyright_text:
        raise Failure(f"{doc}/copyright lacks the text of the Expat licence")

    for completion, text in COMPLETIONS.items():
        install.require_file(tree + completion)
        with open(tree + completion) as f:
            script = f.read()
        if script != xs.run(f"{usr}/bin/quellon-grid", "--generate", text).stdout:
            raise Failure(f"{completion} is not what the packaged quellon-grid --generate {text} "
                          "writes")
    bash_completion = next(iter(COMPLETIONS))
    result = xs.run("bash", "-n", tree + bash_completion, check=False)
    if result.returncode != 0:
        raise Failure(f"bash cannot read {bash_completion}: {result.stderr.strip()}")
    log(f"copyright: Expat (MIT); completion in {list(COMPLETIONS)}, as the packaged "
        f"quellon-grid writes it")

    result = xs.run("lintian", "--fail-on", "error", "--display-info", deb, check=False,
                    timeout=600)
    report = result.stdout.strip()
    with open(os.path.join(artifacts, "lintian.txt"), "w") as f:
        f.write(report + "\n")
    print(f"lintian:\n{report or '(no hint)'}", flush=True)
    if result.returncode != 0:
        raise Failure(f"lintian reports errors ({result.returncode}): {result.stderr.strip()}")
    log("lintian: no error")
    return paths


def installed_status():
    result = xs.run("dpkg-query", "--show", "--showformat=${db:Status-Status}", PACKAGE,
                    check=False)
    return result.stdout.strip() if result.returncode == 0 else "not-installed"


def apt_get(artifacts, *args):
    env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
    result = subprocess.run(["apt-get", "--yes", *args], stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT, text=True, env=env, timeout=600)
    with open(os.path.join(artifacts, "package-apt.txt"), "a") as f:
        f.write(f"$ apt-get --yes {' '.join(args)}\n{result.stdout}\n")
    if result.returncode != 0:
        raise Failure(f"apt-get {' '.join(args)} failed:\n{result.stdout.strip()}")


def run_installed_editor(artifacts, tmp):
    env = dict(os.environ)
    for name in ("XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"):
        env[name] = os.path.join(tmp, name.lower())
        os.makedirs(env[name], exist_ok=True)
    env.setdefault("GSETTINGS_BACKEND", "memory")
    env.setdefault("NO_AT_BRIDGE", "1")
    found = shutil.which("quellon-editor", path=env.get("PATH"))
    if found != "/usr/bin/quellon-editor":
        raise Failure(f"quellon-editor on the PATH is {found}, expected /usr/bin/quellon-editor")
    error_log = os.path.join(env["XDG_DATA_HOME"], "Ostrafen", "Quellon sqr48",
                             "wxLevelEditorErrors.txt")

    editor = xs.Editor(["quellon-editor"], "/", env,
                       os.path.join(artifacts, "package-editor-output.txt"))
    try:
        window = editor.wait_main_window(timeout=60)
        exe = os.readlink(f"/proc/{editor.proc.pid}/exe")
        cwd = os.readlink(f"/proc/{editor.proc.pid}/cwd")
        if (exe, cwd) != (f"/usr/libexec/{PACKAGE}/{PACKAGE}", f"/usr/share/{PACKAGE}"):
            raise Failure(f"the editor runs {exe} in {cwd}")
        log(f"started from / through the PATH: window 'wxEditor', {exe} running in {cwd}")
        if not os.path.isfile(error_log) or os.path.getsize(error_log) != 0:
            raise Failure(f"the error log file {error_log} is missing or not empty")
        xs.wait_grid_and_toolbar(editor, window)
        text = xs.read_log_window(editor, window)
        if text != STARTUP_LOG:
            raise Failure(f"the log window reads {text!r}, expected {STARTUP_LOG!r}")
        log(f"log window: {text.splitlines()}; grid and the six toolbar icons shown")
        xs.request_close(window)
        editor.check_exit(timeout=30)
        log("closed; the editor ended with status 0")
    finally:
        editor.stop()


def run_installed_grid_tool(tmp):
    """quellon-grid check, started from / so that it must find the installed runtime tree, on a
    good level and on one with a cell outside the grid."""
    good = os.path.join(tmp, "showcase.grid")
    shutil.copy(LEVEL, good)
    bad = os.path.join(tmp, "outside.grid")
    with open(bad, "w") as f:
        f.write("0 0 1 0\n15 0 1 0\n")
    for level, status, output in ((good, 0, ""), (bad, 1, f"{bad}:2:1: error: ")):
        result = subprocess.run(["quellon-grid", "check", level], cwd="/", stdout=subprocess.PIPE,
                                stderr=subprocess.STDOUT, text=True, timeout=60)
        if result.returncode != status or not result.stdout.startswith(output):
            raise Failure(f"quellon-grid check {level} ended with {result.returncode}, expected "
                          f"{status} and output starting {output!r}:\n{result.stdout.strip()}")
        log(f"quellon-grid check {os.path.basename(level)}: status {result.returncode} "
            f"{result.stdout.strip()!r}")


def install_run_purge(deb, paths, artifacts, tmp):
    if installed_status() != "not-installed":
        raise Failure(f"{PACKAGE} is already on this machine ({installed_status()}); this test "
                      f"installs and purges it: purge it first")
    existed = {p for p in paths if os.path.lexists(p)}
    installed = False
    try:
        apt_get(artifacts, "install", os.path.abspath(deb))
        installed = True
        if installed_status() != "installed":
            raise Failure(f"after apt-get install, {PACKAGE} is {installed_status()}")
        listed = xs.run("dpkg", "--listfiles", PACKAGE).stdout.split("\n")
        missing = [p for p in paths if not os.path.lexists(p) or p not in listed]
        if missing:
            raise Failure(f"installed, but missing or not listed by dpkg: {missing[:10]}")
        log(f"installed with apt-get: {len(paths)} paths in place")

        run_installed_editor(artifacts, tmp)
        run_installed_grid_tool(tmp)

        apt_get(artifacts, "purge", PACKAGE)
        installed = False
        if installed_status() != "not-installed":
            raise Failure(f"after apt-get purge, {PACKAGE} is {installed_status()}")
        left = [p for p in paths if os.path.lexists(p) and p not in existed]
        left += [os.path.join("/var/lib/dpkg/info", name)
                 for name in os.listdir("/var/lib/dpkg/info") if name.startswith(PACKAGE + ".")]
        if left:
            raise Failure(f"left on the system after apt-get purge: {left[:10]}")
        log(f"purged: none of its {len(paths)} paths is left but the {len(existed)} folders "
            f"that were there before")
    finally:
        if installed:
            apt_get(artifacts, "purge", PACKAGE)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--deb", required=True)
    parser.add_argument("--artifacts", required=True)
    args = parser.parse_args()
    os.makedirs(args.artifacts, exist_ok=True)
    tmp = tempfile.mkdtemp(prefix="quellon-package-")
    try:
        paths = check_package_file(args.deb, args.artifacts, os.path.join(tmp, "tree"))
        if os.geteuid() != 0:
            print("SKIP: the install test installs and purges the package with apt-get, which "
                  "needs root; the package file's checks passed", flush=True)
            return 0
        if not xs.display_ready():
            return 1
        install_run_purge(args.deb, paths, args.artifacts, tmp)
    except (Failure, subprocess.TimeoutExpired, OSError) as failure:
        print(f"FAIL: {failure}", flush=True)
        return 1
    finally:
        shutil.rmtree(tmp, ignore_errors=True)
    print("PASS")
    return 0


if __name__ == "__main__":
    sys.exit(main())
