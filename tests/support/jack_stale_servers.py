#!/usr/bin/env python3
"""Prints, one per line, the names of the servers in JACK's machine-wide
server table whose process is gone (with --all: of every server in it). Such an entry is left by a server that
was killed rather than stopped; the table has room for eight, and a full one
makes every new server fail. A server of the same name that starts and stops
cleanly takes the entry over and frees it.

The table heads the shared registry /dev/shm/jack-shm-registry: a 24-byte
header (magic "KCAJ", protocol, type, size, header length, entry length),
then eight entries of a 32-bit process id and a 257-byte name padded to 264
bytes. A name reads "jack-<uid>:<server name>:"."""
import os
import struct
import sys

REGISTRY = "/dev/shm/jack-shm-registry"
HEADER = 24
ENTRY = 264
SERVERS = 8


def alive(pid):
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    except PermissionError:
        return True
    return True


def main():
    everyone = "--all" in sys.argv[1:]
    try:
        with open(REGISTRY, "rb") as f:
            data = f.read(HEADER + ENTRY * SERVERS)
    except OSError:
        return 0
    if len(data) < HEADER + ENTRY * SERVERS or data[:4] != b"KCAJ":
        return 0
    prefix = "jack-%d:" % os.getuid()
    for i in range(SERVERS):
        at = HEADER + i * ENTRY
        pid = struct.unpack_from("<i", data, at)[0]
        raw = data[at + 4:at + ENTRY].split(b"\0", 1)[0].decode("utf-8", "replace")
        if pid <= 0 or not raw.startswith(prefix) or not raw.endswith(":"):
            continue
        name = raw[len(prefix):-1]
        if name and (everyone or not alive(pid)):
            print(name)
    return 0


if __name__ == "__main__":
    sys.exit(main())
