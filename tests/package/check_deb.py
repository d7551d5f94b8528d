#!/usr/bin/env python3
"""Makes the Debian package of a build with `cpack -G DEB` and checks it without installing it:
everything happens in a temporary folder, where `dpkg-deb -x` unpacks it.

- the file name korva_VERSION_ARCHITECTURE.deb;
- its control fields (`dpkg-deb -I`): Package korva, the version, the architecture of dpkg, a
  maintainer with an address, a summary and a longer description, and as Depends exactly the packages that hold
  the shared libraries the two programs need (read with readelf, found with ldd and
  dpkg -S): none for programs linked statically;
- lintian finds no error in it (where lintian is installed);
- the files: the two programs (executable), both manual pages (compressed), the README, the
  copyright file with the licence of LICENSE, the changelog (compressed), the examples (each
  source beside its .expected bytes) under usr/share/doc/korva/examples, the Vim files under
  usr/share/vim/addons and their vim-addon-manager registry entry, which lists exactly them;
  each one with the bytes of the source tree's file, and nothing else; vim-addon-manager
  enables the add-on from the unpacked folders into a temporary one, where Vim finds it (where
  both are installed);
- the unpacked korva assembles every packaged example to the bytes of its .expected file
  (tests/docs/check_examples.sh), the packaged Makefile run in a copy of them with the
  unpacked korva on the PATH makes the HEX files that korva writes, and the unpacked korva-import converts a fixture with the
  warnings the fixture expects, the unpacked korva then assembling the result.

Usage: check_deb.py BUILD_DIR VERSION   (cpack is taken from $CPACK when set)
Skipped (status 77) where dpkg-deb is not installed.
"""
import gzip
import os
import re
import shutil
import stat
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.normpath(os.path.join(HERE, "..", ".."))
FIXTURE = os.path.join(SOURCE, "tests", "import", "fixtures", "forward_direct_page.asm")

failures = []


def expect(what, condition, detail=""):
    if not condition:
        failures.append(f"{what}{': ' + detail if detail else ''}")


def run(command, **options):
    return subprocess.run(command, capture_output=True, text=True, **options)


def read_bytes(path):
    """The file's bytes, or None where it is missing."""
    try:
        with open(path, "rb") as file:
            return file.read()
    except OSError:
        return None


def expected_files():
    """Packaged path -> the source tree's file it must equal (None for the programs)."""
    files = {"usr/bin/korva": None, "usr/bin/korva-import": None, "usr/bin/korva-run": None,
             "usr/share/man/man1/korva.1.gz": "korva.1",
             "usr/share/man/man1/korva-import.1.gz": "korva-import.1",
             "usr/share/man/man1/korva-run.1.gz": "korva-run.1",
             "usr/share/doc/korva/README.md": "README.md",
             "usr/share/doc/korva/copyright": "packaging/debian/copyright",
             "usr/share/doc/korva/changelog.gz": "packaging/debian/changelog",
             "usr/share/lintian/overrides/korva": "packaging/debian/lintian-overrides",
             "usr/share/vim/registry/korva.yaml": "editors/vim/registry/korva.yaml"}
    for name in os.listdir(os.path.join(SOURCE, "examples")):
        if name.endswith((".asm", ".expected", ".tests")) or name == "Makefile":
            files[f"usr/share/doc/korva/examples/{name}"] = f"examples/{name}"
    for folder in ("compiler", "ftdetect", "syntax"):
        files[f"usr/share/vim/addons/{folder}/korva.vim"] = f"editors/vim/{folder}/korva.vim"
    return files


def control_fields(text):
    fields = {}
    name = None
    for line in text.splitlines():
        if line.startswith((" ", "\t")) and name:
            fields[name] += "\n" + line.strip()
        elif ":" in line:
            name, value = line.split(":", 1)
            fields[name] = value.strip()
    return fields


def library_owners(programs):
    """The packages that hold the shared libraries the programs need (NEEDED, read with
    readelf; the path each resolves to, from ldd)."""
    owners = set()
    for program in programs:
        needed = re.findall(r"\(NEEDED\)\s+Shared library: \[([^\]]+)\]",
                            run(["readelf", "-d", program]).stdout)
        resolved = dict(re.findall(r"^\s*(\S+) => (/\S+)", run(["ldd", program]).stdout, re.M))
        for soname in needed:
            path = resolved.get(soname)
            if not path:
                failures.append(f"{program} needs {soname}, which ldd does not find")
                continue
            candidates = [path, os.path.realpath(path)]
            candidates += ["/usr" + c for c in candidates if not c.startswith("/usr/")]
            for candidate in candidates:
                found = run(["dpkg", "-S", candidate])
                if found.returncode == 0:
                    owners.add(found.stdout.split(":")[0].split(",")[0].strip())
                    break
            else:
                failures.append(f"no package holds {path} ({soname}, needed by {program})")
    return owners


def check_addon(root, work):
    """vim-addon-manager, given the unpacked registry and add-on folders, enables the add-on in
    a folder of its own, and Vim started with that folder finds the files there. Skipped, with
    a note, where vim-addon-manager or Vim is not installed."""
    if not shutil.which("vim-addons") or not shutil.which("vim"):
        print("note: vim-addon-manager or vim is not installed: the add-on is not enabled")
        return
    target = os.path.join(work, "vimfiles")
    addons = os.path.join(root, "usr/share/vim/addons")
    enabled = run(["vim-addons", "-r", os.path.join(root, "usr/share/vim/registry"), "-s", addons,
                   "-t", target, "install", "korva"], env=dict(os.environ, HOME=work))
    expect("vim-addon-manager enables korva", enabled.returncode == 0, enabled.stderr)
    for folder in ("compiler", "ftdetect", "syntax"):
        link = os.path.join(target, folder, "korva.vim")
        expect(f"vim-addon-manager links {folder}/korva.vim",
               os.path.realpath(link) == os.path.realpath(os.path.join(addons, folder,
                                                                       "korva.vim")))
    source = os.path.join(work, "hd.asm")
    with open(source, "w") as out:
        out.write("\tCPU\t6303\n\tXGDX\n")
    result = os.path.join(work, "vim.txt")
    run(["vim", "-es", "-u", "NONE", "-i", "NONE", "-N", "--cmd", f"set runtimepath^={target}",
         "-c", "filetype on", "-c", "syntax on", "-c", f"edit {source}", "-c", "compiler korva",
         "-c", f"call writefile([&filetype, get(b:, 'current_syntax', ''), "
               f"get(b:, 'current_compiler', '')], '{result}')", "-c", "qall!"],
        env=dict(os.environ, HOME=work), stdin=subprocess.DEVNULL)
    got = open(result).read().split() if os.path.exists(result) else []
    expect("Vim with the enabled add-on: file type, syntax and compiler of a CPU 6303 source",
           got == ["korva", "korva", "korva"], repr(got))


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    if not shutil.which("dpkg-deb"):
        print("skipped: dpkg-deb is not installed")
        return 77
    build, version = os.path.abspath(sys.argv[1]), sys.argv[2]
    with tempfile.TemporaryDirectory(prefix="korva-deb-") as work:
        made = run([os.environ.get("CPACK", "cpack"), "-G", "DEB", "-B", work], cwd=build)
        architecture = run(["dpkg", "--print-architecture"]).stdout.strip()
        deb = os.path.join(work, f"korva_{version}_{architecture}.deb")
        if made.returncode != 0 or not os.path.isfile(deb):
            print(made.stdout, made.stderr)
            print(f"FAIL: cpack made no {os.path.basename(deb)}: {os.listdir(work)}")
            return 1

        # The control fields.
        fields = control_fields(run(["dpkg-deb", "-I", deb, "control"]).stdout)
        expect("Package", fields.get("Package") == "korva", repr(fields.get("Package")))
        expect("Version", fields.get("Version") == version, repr(fields.get("Version")))
        expect("Architecture", fields.get("Architecture") == architecture,
               repr(fields.get("Architecture")))
        expect("Maintainer: a name and an address",
               re.fullmatch(r"[^<>]+ <[^@\s]+@[^@\s>]+>", fields.get("Maintainer", "")) is not None,
               repr(fields.get("Maintainer")))
        description = fields.get("Description", "").split("\n")
        expect("Description: a summary naming the three CPUs and a longer text",
               len(description) >= 3 and all(cpu in description[0] for cpu in
                                                 ("MC68HC11", "HD6301", "HD6305")) and
               description[0] not in description[1:], repr(description))

        root = os.path.join(work, "root")
        unpacked = run(["dpkg-deb", "-x", deb, root])
        expect("dpkg-deb -x", unpacked.returncode == 0, unpacked.stderr)

        # The files, and their bytes. The lintian override is there for programs linked
        # statically (they need no shared library), and only for them.
        files = expected_files()
        programs = [os.path.join(root, "usr/bin", name)
                    for name in ("korva", "korva-import", "korva-run")]
        if any("(NEEDED)" in run(["readelf", "-d", program]).stdout for program in programs
               if os.path.isfile(program)):
            del files["usr/share/lintian/overrides/korva"]
        found = sorted(os.path.relpath(os.path.join(folder, name), root)
                       for folder, _, names in os.walk(root) for name in names)
        expect("the packaged files", found == sorted(files),
               f"missing {sorted(set(files) - set(found))}, "
               f"not expected {sorted(set(found) - set(files))}")
        for packaged, original in files.items():
            path = os.path.join(root, packaged)
            if not os.path.isfile(path):
                continue
            if original is None:
                expect(f"{packaged} is executable", os.stat(path).st_mode & stat.S_IXOTH)
                continue
            with open(path, "rb") as a, open(os.path.join(SOURCE, original), "rb") as b:
                data = a.read()
                if packaged.endswith(".gz"):
                    # Compressed as Debian wants it: the most, with no name or time inside.
                    expect(f"{packaged} is compressed with gzip -9n", data[:2] == b"\x1f\x8b" and
                           data[3] & 0x08 == 0 and data[4:8] == b"\0\0\0\0" and data[8] == 2)
                    data = gzip.decompress(data) if data[:2] == b"\x1f\x8b" else data
                expect(f"{packaged} has the bytes of {original}", data == b.read())

        # The copyright file states the licence of LICENSE, word for word.
        copyright_path = os.path.join(root, "usr/share/doc/korva/copyright")
        if os.path.isfile(copyright_path):
            with open(copyright_path) as a, open(os.path.join(SOURCE, "LICENSE")) as b:
                stated = " ".join(re.sub(r"^ \.?", "", line) for line in a.read().split("\n")
                                  if line.startswith(" ")).split()
                licence = b.read().split("\n", 4)[4].split()
            expect("the copyright file states the MIT licence of LICENSE", stated == licence)

        # lintian: no error.
        if shutil.which("lintian"):
            linted = run(["lintian", "--no-tag-display-limit", deb])
            errors = [line for line in linted.stdout.splitlines() if line.startswith("E:")]
            expect("lintian finds no error", not errors and linted.returncode in (0, 1) and
                   "E:" not in linted.stderr, "\n".join(errors) + linted.stderr)
        else:
            print("note: lintian is not installed: the package is not linted")

        # The registry entry lists the add-on's files.
        registry = os.path.join(root, "usr/share/vim/registry/korva.yaml")
        if os.path.isfile(registry):
            with open(registry) as entry:
                text = entry.read()
            listed = sorted(re.findall(r"^\s*-\s*(\S+)\s*$", text, re.M))
            addons = sorted(path.removeprefix("usr/share/vim/addons/") for path in files
                            if path.startswith("usr/share/vim/addons/"))
            expect("the registry lists the add-on's files", listed == addons,
                   f"{listed} != {addons}")
            expect("the registry names the add-on korva", re.search(r"^addon: korva$", text,
                                                                   re.M) is not None)

            check_addon(root, work)

        if all(os.path.isfile(program) for program in programs):
            # Depends: the packages of the libraries the programs need, no more, no fewer.
            depends = {re.match(r"[^\s(]+", part.strip()).group(0)
                       for part in re.split(r"[,|]", fields.get("Depends", "")) if part.strip()}
            owners = library_owners(programs)
            expect("Depends names the packages of the needed libraries", depends == owners,
                   f"Depends {sorted(depends)}, libraries of {sorted(owners)}")

            # The unpacked korva on every packaged example, against its .expected bytes.
            examples = run(["bash", os.path.join(SOURCE, "tests/docs/check_examples.sh"),
                            programs[0], os.path.join(root, "usr/share/doc/korva/examples")])
            expect("the unpacked korva on the packaged examples", examples.returncode == 0,
                   examples.stdout + examples.stderr)

            # The packaged Makefile in a copy of the packaged examples, with the unpacked korva
            # on the PATH and no build beside it: the HEX files it makes are those korva makes.
            if shutil.which("make") and shutil.which("srec_cat"):
                copy = os.path.join(work, "made", "examples")
                shutil.copytree(os.path.join(root, "usr/share/doc/korva/examples"), copy)
                path = os.path.dirname(programs[0]) + os.pathsep + os.environ.get("PATH", "")
                made = run(["make"], cwd=copy, env={"PATH": path})
                expect("make in a copy of the packaged examples", made.returncode == 0,
                       made.stdout + made.stderr)
                for source in sorted(n for n in os.listdir(copy) if n.endswith(".asm")):
                    alone = os.path.join(work, "alone", source)
                    os.makedirs(alone)
                    shutil.copy(os.path.join(copy, source), alone)
                    run([programs[0], source], cwd=alone, env={})
                    hex_name = source.removesuffix(".asm") + ".hex"
                    expect(f"make's {hex_name} and korva's agree",
                           read_bytes(os.path.join(copy, hex_name)) ==
                           read_bytes(os.path.join(alone, hex_name)) != b"")

            # The unpacked korva-import on a fixture: the warnings the fixture expects.
            folder = os.path.join(work, "import")
            os.makedirs(folder)
            shutil.copy(FIXTURE, folder)
            with open(FIXTURE) as fixture:
                warned = [int(line) for line in
                          re.findall(r"^; expect-warning: (\d+) ", fixture.read(), re.M)]
            name = os.path.basename(FIXTURE)
            converted = run([programs[1], name], cwd=folder, env={})
            got = [int(line) for line in
                   re.findall(rf"^{re.escape(name)}:(\d+): warning: ", converted.stderr, re.M)]
            expect("the unpacked korva-import: status 0", converted.returncode == 0,
                   converted.stderr)
            expect("the unpacked korva-import: the fixture's warnings", got == warned,
                   f"{got} != {warned}: {converted.stderr}")
            result = name.removesuffix(".asm") + ".korva.asm"
            assembled = run([programs[0], result], cwd=folder, env={})
            expect("the unpacked korva on the converted fixture", assembled.returncode == 0 and
                   os.path.isfile(os.path.join(folder, result.removesuffix(".asm") + ".hex")),
                   assembled.stdout)

            # The unpacked korva-run on the packaged examples' test files of routine calls.
            packaged = os.path.join(root, "usr/share/doc/korva/examples")
            for tests in sorted(n for n in os.listdir(packaged) if n.endswith(".tests")):
                source = tests.removesuffix(".tests") + ".asm"
                ran = run([programs[2], "--test", tests, source], cwd=packaged, env={})
                expect(f"the unpacked korva-run on {tests}", ran.returncode == 0 and
                       ran.stdout.endswith(" passed, 0 failed\n"), ran.stdout + ran.stderr)

    for failure in failures:
        print("FAIL:", failure)
    if failures:
        return 1
    print(f"ok: {os.path.basename(deb)}: its fields, {len(files)} files, the unpacked korva "
          "on the examples, the packaged Makefile, korva-import on a fixture and korva-run on "
          "the examples' test files")
    return 0


if __name__ == "__main__":
    sys.exit(main())
