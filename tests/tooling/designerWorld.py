"""What the tooling tests share: a private environment in which git, pre-commit and the built
quellon-grid run as on a level designer's machine (the built tool first on the PATH, a home and
caches of their own, no system git configuration), and git repositories of files made in it."""

import os
import shutil
import subprocess


class Failure(Exception):
    pass


def designer_env(tmp, grid_tool, **extra):
    """The environment, its home and caches below `tmp`; `extra` adds or replaces variables.
    Raises Failure when the built quellon-grid would not be the one found on the PATH."""
    tool_dir = os.path.dirname(os.path.abspath(grid_tool))
    home = os.path.join(tmp, "home")
    os.makedirs(home, exist_ok=True)
    env = {
        "PATH": tool_dir + os.pathsep + os.environ.get("PATH", "/usr/bin:/bin"),
        "HOME": home,
        "XDG_CACHE_HOME": os.path.join(tmp, "cache"),
        "XDG_CONFIG_HOME": os.path.join(tmp, "config"),
        "PRE_COMMIT_HOME": os.path.join(tmp, "pre-commit"),
        "GIT_CONFIG_NOSYSTEM": "1",
        "GIT_AUTHOR_NAME": "Level designer",
        "GIT_AUTHOR_EMAIL": "designer@quellon.example",
        "GIT_COMMITTER_NAME": "Level designer",
        "GIT_COMMITTER_EMAIL": "designer@quellon.example",
        "LC_ALL": "C.UTF-8",
        **extra,
    }
    if shutil.which("quellon-grid", path=env["PATH"]) != os.path.join(tool_dir, "quellon-grid"):
        raise Failure(f"the built quellon-grid is not first on the PATH: {env['PATH']}")
    return env


def run(args, cwd, env, check=True, stdin=subprocess.DEVNULL):
    """Runs a program; its standard output and error come back together in `stdout`. With
    `check`, a status other than 0 raises Failure."""
    result = subprocess.run(args, cwd=cwd, env=env, stdin=stdin, stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT, text=True, timeout=120)
    if check and result.returncode != 0:
        raise Failure(f"{' '.join(args)} in {cwd} ended with {result.returncode}:\n"
                      f"{result.stdout}")
    return result


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write(text)


def git_repository(path, env, files):
    """A git repository at `path` whose one commit holds `files` (name: text)."""
    for name, text in files.items():
        write(os.path.join(path, name), text)
    run(["git", "init", "-q", "-b", "main"], path, env)
    run(["git", "add", "--", *files], path, env)
    run(["git", "commit", "-q", "-m", "Files"], path, env)
