#!/usr/bin/python3
"""Synthesises the five listening clips of the dashboard page.

One short stereo program (plucked tones, a bass line and noise percussion) is
placed at each of the five dashboard points, left to right, by a level and a
time difference between the channels, written as 48 kHz stereo WAV and encoded
by lame at 320 kbit/s into resources/dash_point_<k>.mp3.

Usage: tools/make_dash_clips.py  (needs numpy and lame)
"""
import os
import subprocess
import sys
import tempfile
import wave

import numpy as np

FS = 48000
LENGTH_S = 13.4
PANS = [-1.0, -0.5, 0.0, 0.5, 1.0]


def pluck(freq, dur, rng):
    n = int(dur * FS)
    t = np.arange(n) / FS
    tone = np.zeros(n)
    for k, amp in ((1, 1.0), (2, 0.5), (3, 0.28), (4, 0.14), (5, 0.07)):
        tone += amp * np.exp(-t * (2.5 + 1.6 * k)) * np.sin(2 * np.pi * freq * k * t + rng.uniform(0, 6.28))
    attack = min(n, int(0.003 * FS))
    tone[:attack] *= np.linspace(0.0, 1.0, attack)
    return tone


def bass(freq, dur):
    n = int(dur * FS)
    t = np.arange(n) / FS
    env = np.exp(-t * 3.0) * np.minimum(1.0, t / 0.01)
    return env * (np.sin(2 * np.pi * freq * t) + 0.25 * np.sin(4 * np.pi * freq * t))


def hat(rng, dur=0.06):
    n = int(dur * FS)
    noise = np.diff(rng.standard_normal(n + 1))
    return noise * np.exp(-np.arange(n) / (0.012 * FS)) * 0.25


def kick(dur=0.25):
    n = int(dur * FS)
    t = np.arange(n) / FS
    return np.sin(2 * np.pi * (50 * t + 1.8 * (1 - np.exp(-t / 0.03)))) * np.exp(-t / 0.08)


def program():
    rng = np.random.default_rng(2026)
    n = int(LENGTH_S * FS)
    out = np.zeros(n + FS)
    beat = 60.0 / 104.0
    melody = [0, 4, 7, 12, 7, 4, 2, 5, 9, 12, 9, 5, -1, 2, 7, 11]
    chords = [146.83, 130.81, 110.0, 123.47]
    step = 0
    t = 0.1
    while t < LENGTH_S - 0.6:
        i = int(t * FS)
        note = 293.66 * 2 ** (melody[step % len(melody)] / 12.0)
        p = pluck(note, 1.2, rng)
        out[i:i + len(p)] += 0.45 * p
        if step % 2 == 0:
            b = bass(chords[(step // 8) % len(chords)] / 2, beat * 1.9)
            out[i:i + len(b)] += 0.5 * b
            k = kick()
            out[i:i + len(k)] += 0.35 * k
        h = hat(rng)
        j = i + int(beat * FS / 4)
        out[j:j + len(h)] += h
        step += 1
        t += beat / 2
    out = out[:n]
    fade = int(0.3 * FS)
    out[-fade:] *= np.linspace(1.0, 0.0, fade)
    return out / np.max(np.abs(out)) * 0.7


def place(mono, pan):
    c = (pan + 1.0) * np.pi / 4
    delay = int(round(abs(pan) * 0.0006 * FS))   # the far side arrives up to 0.6 ms later
    left, right = mono * np.cos(c), mono * np.sin(c)
    late = np.concatenate([np.zeros(delay), mono[:len(mono) - delay]])
    if pan > 0:
        left = late * np.cos(c)
    elif pan < 0:
        right = late * np.sin(c)
    return np.stack([left, right], axis=1)


def main():
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources")
    mono = program()
    for k, pan in enumerate(PANS):
        pcm = (np.clip(place(mono, pan), -1, 1) * 32767).astype("<i2")
        with tempfile.TemporaryDirectory() as tmp:
            wav = os.path.join(tmp, "clip.wav")
            with wave.open(wav, "wb") as w:
                w.setnchannels(2)
                w.setsampwidth(2)
                w.setframerate(FS)
                w.writeframes(pcm.tobytes())
            target = os.path.join(root, "dash_point_%d.mp3" % k)
            subprocess.run(["lame", "--quiet", "-b", "320", "--cbr", "-m", "s", "--resample", "48",
                            "--noreplaygain", wav, target], check=True)
        print(target, os.path.getsize(target))


if __name__ == "__main__":
    sys.exit(main())
