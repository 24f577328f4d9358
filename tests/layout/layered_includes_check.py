#!/usr/bin/env python3
"""Fails when code includes a header of app/, shared/ or bridge/ without naming its layer:
"store/DatabaseManager.h", not "DatabaseManager.h". With the layer in every include, a
dependency that runs the wrong way (the store including the archive) shows in review.
"""
import pathlib
import re
import subprocess
import sys

ROOT = pathlib.Path(__file__).resolve().parents[2]
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"/]+\.h)"', re.M)


def main():
    headers = {path.name: path for folder in ("app", "shared", "bridge")
               for path in (ROOT / folder).rglob("*.h")}
    listed = subprocess.run(["git", "ls-files", "*.cpp", "*.h"], cwd=ROOT, capture_output=True,
                            text=True, check=True).stdout.split()
    problems = []
    for name in listed:
        text = (ROOT / name).read_text(encoding="utf-8")
        for match in INCLUDE.finditer(text):
            header = headers.get(match.group(1))
            if header:
                line = text.count("\n", 0, match.start()) + 1
                layered = header.relative_to(ROOT / "app" if header.is_relative_to(ROOT / "app")
                                             else ROOT)
                problems.append(f'{name}:{line}: #include "{match.group(1)}" '
                                f'should be "{layered}"')
    for problem in problems:
        print(problem)
    print(f"{len(problems)} includes without their layer" if problems
          else "every include names its layer")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
