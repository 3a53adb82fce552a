"""The twelve sounds of a theme: short tuned notes with soft envelopes,
written as 16-bit mono PCM at 22050 Hz."""
import math
import os
import struct
import wave

RATE = 22050

# Partials of each voice: (frequency ratio, amplitude, decay time in seconds).
TIMBRES = {
    "bell": [(1.0, 1.0, 0.30), (2.0, 0.35, 0.16), (3.01, 0.12, 0.08), (4.17, 0.05, 0.05)],
    "marimba": [(1.0, 1.0, 0.16), (3.93, 0.22, 0.04), (9.2, 0.05, 0.015)],
}

# name: peak level, and notes as (semitones above the root, start, length) in seconds
MOTIFS = {
    "vantor.wav": (0.50, [(0, 0.00, 0.30), (4, 0.09, 0.30), (7, 0.18, 0.30), (12, 0.27, 0.32)]),
    "start.wav": (0.45, [(0, 0.00, 0.20), (7, 0.10, 0.22)]),
    "stop.wav": (0.45, [(7, 0.00, 0.20), (0, 0.10, 0.24)]),
    "phone.wav": (0.42, [(12, 0.00, 0.12), (12, 0.12, 0.14)]),
    "theme.wav": (0.42, [(7, 0.00, 0.18), (11, 0.05, 0.18), (14, 0.10, 0.18), (19, 0.15, 0.20)]),
    "call.wav": (0.50, [(12, 0.00, 0.18), (7, 0.12, 0.18), (12, 0.24, 0.18), (7, 0.36, 0.22)]),
    "call_off.wav": (0.40, [(7, 0.00, 0.18), (0, 0.10, 0.22)]),
    "tap.wav": (0.30, [(19, 0.00, 0.05)]),
    "tap_close.wav": (0.30, [(12, 0.00, 0.05), (7, 0.03, 0.05)]),
    "tap_open.wav": (0.30, [(7, 0.00, 0.05), (12, 0.03, 0.05)]),
    "tap_left.wav": (0.30, [(5, 0.00, 0.06)]),
    "tap_right.wav": (0.30, [(9, 0.00, 0.06)]),
}

ATTACK = 0.004
RELEASE = 0.012


def _envelope(t, length, decay):
    if t < ATTACK:
        rise = t / ATTACK
    else:
        rise = 1.0
    fall = min(1.0, (length - t) / RELEASE) if t > length - RELEASE else 1.0
    return rise * max(fall, 0.0) * math.exp(-t / decay)


def render(notes, root, timbre):
    total = max(start + length for _, start, length in notes)
    samples = [0.0] * int(math.ceil(total * RATE))
    for semitones, start, length in notes:
        frequency = root * 2 ** (semitones / 12.0)
        first = int(start * RATE)
        for n in range(int(length * RATE)):
            t = n / RATE
            value = 0.0
            for ratio, amplitude, decay in TIMBRES[timbre]:
                if frequency * ratio < RATE / 2:
                    value += amplitude * _envelope(t, length, decay * min(1.0, length / 0.2 + 0.3)) * \
                        math.sin(2 * math.pi * frequency * ratio * t)
            samples[first + n] += value
    return samples


def write(path, samples, peak):
    loudest = max(abs(s) for s in samples) or 1.0
    scale = peak * 32767 / loudest
    frames = b"".join(struct.pack("<h", int(round(s * scale))) for s in samples)
    with wave.open(path, "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(frames)


def write_all(folder, root, timbre):
    for name, (peak, notes) in MOTIFS.items():
        write(os.path.join(folder, name), render(notes, root, timbre), peak)
