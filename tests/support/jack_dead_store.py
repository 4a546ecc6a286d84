#!/usr/bin/env python3
"""Removes JACK's metadata store of this user (/dev/shm/jack_db-<uid>) when it
can never be joined and nobody uses it; prints what it removed.

Every JACK server and client of a user opens that one store (a Berkeley DB
environment: region files __db.001 ... and metadata.db). A process killed
while it was creating the store can leave a region file of zero bytes; every
later server and client then waits for it ("BDB1546 unable to join the
environment", about 18 s per open), so no server becomes available in time.
JACK removes the store itself only when its last server stops cleanly.

The store counts as dead only when all of these hold:
  - one of its region files is empty and was last changed more than
    --min-age seconds ago (one being made right now is filled within
    moments, by a process that holds it open);
  - no process holds any file of it open or mapped (its descriptors and its
    memory maps are looked up in /proc by device and inode, so a process in
    another mount namespace, with a /dev/shm of its own, never counts).
A store a live server or client holds is never touched, nor is a store whose
region files all hold data. The caller runs this under the lock that
serialises the test harnesses' clean-ups."""
import argparse
import os
import shutil
import stat
import sys
import time

TMPDIR = "/dev/shm"


def store_path():
    return os.path.join(TMPDIR, "jack_db-%d" % os.getuid())


def identities(folder):
    """(device, inode) of the folder and of every entry in it."""
    ids = set()
    st = os.lstat(folder)
    ids.add((st.st_dev, st.st_ino))
    for entry in os.scandir(folder):
        try:
            st = entry.stat(follow_symlinks=False)
        except FileNotFoundError:
            continue
        ids.add((st.st_dev, st.st_ino))
    return ids


def empty_region(folder, min_age, now):
    """The name of an empty region file older than min_age, or None."""
    for entry in os.scandir(folder):
        if not (entry.name.startswith("__db.") and entry.is_file(follow_symlinks=False)):
            continue
        try:
            st = entry.stat(follow_symlinks=False)
        except FileNotFoundError:
            continue
        if st.st_size == 0 and now - st.st_mtime > min_age:
            return entry.name
    return None


def holds(pid, ids):
    """True when the process has one of the files open or mapped; None when
    it cannot be looked at."""
    base = "/proc/%s" % pid
    try:
        for fd in os.listdir(base + "/fd"):
            try:
                st = os.stat("%s/fd/%s" % (base, fd))
            except (FileNotFoundError, ProcessLookupError):
                continue   # closed meanwhile
            if (st.st_dev, st.st_ino) in ids:
                return True
        with open(base + "/maps") as maps:
            for line in maps:
                fields = line.split(None, 5)
                if len(fields) < 5 or fields[4] == "0":
                    continue
                major, minor = fields[3].split(":")
                dev = os.makedev(int(major, 16), int(minor, 16))
                if (dev, int(fields[4])) in ids:
                    return True
    except (FileNotFoundError, ProcessLookupError):
        return False   # the process ended meanwhile
    except OSError:
        return None
    return False


def holders(ids):
    """Processes that hold one of the files. A process that cannot be looked
    at is not one of this user's JACK programs: every server and client opens
    the store of its own user, and this user can look at its own processes;
    what stays hidden is other users' processes and the few that made
    themselves unreadable (a sandbox's init, for one)."""
    found = []
    me = os.getpid()
    for name in os.listdir("/proc"):
        if name.isdigit() and int(name) != me and holds(name, ids):
            found.append(int(name))
    return found


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--min-age", type=float, default=5.0,
                        help="seconds an empty region file must be old (default 5)")
    args = parser.parse_args()

    folder = store_path()
    try:
        if not stat.S_ISDIR(os.lstat(folder).st_mode):
            return 0
        empty = empty_region(folder, args.min_age, time.time())
        if empty is None:
            return 0
        ids = identities(folder)
    except FileNotFoundError:
        return 0

    busy = holders(ids)
    if busy:
        print("kept %s: %s is empty but held by process %s"
              % (folder, empty, " ".join(map(str, busy))), file=sys.stderr)
        return 0
    try:
        if empty_region(folder, args.min_age, time.time()) is None:
            return 0   # filled meanwhile: someone made it after all
    except FileNotFoundError:
        return 0

    # Moved aside in one step, so a server starting now makes a new store
    # instead of meeting a half-removed one; then the old one is removed.
    aside = "%s.dead-%d-%d" % (folder, os.getpid(), int(time.time()))
    try:
        os.rename(folder, aside)
    except FileNotFoundError:
        return 0
    shutil.rmtree(aside, ignore_errors=True)
    print("removed %s (%s was empty)" % (folder, empty))
    return 0


if __name__ == "__main__":
    sys.exit(main())
