#!/usr/bin/env python3
"""Writes the speed trainer's drill pages resources/embedded/kxv/<id>.txt.

Each page is its sentences ("li " an item, "+ " a continuation of the item
before, "li! " an item shown as written), a line "---", then the exercise
text: directives, comments and note lines "string-fret @finger [code]".
The fingering code places the four fingers one per fret around the note,
the note's own finger pressed on the note's string and fret.

Run from the source tree:  python3 tools/kxvpages.py
The pages 1011, 1012 and 3411 are written by hand and left as they are.
"""

import os
import sys

TUNING = {1: 64, 2: 59, 3: 55, 4: 50, 5: 45, 6: 40}
NAT_MINOR = {9, 11, 0, 2, 4, 5, 7}  # A minor = C major


def code_string(s, f, k, base=None):
    """The fingering code with every finger on the note's string."""
    return code(s, f, k, base, lambda i: s)


def code_neighbour(s, f, k, base=None):
    """The fingering code with the idle fingers on the next higher string."""
    m = s - 1 if s >= 2 else s
    return code(s, f, k, base, lambda i: s if i == k else m)


def code(s, f, k, base, string_of):
    if k == 0:
        b = base if base is not None else 1
        frets = {i: b + i - 1 for i in range(1, 5)}
    else:
        b = f - k + 1
        frets = {i: b + i - 1 for i in range(1, 5)}
        if b < 1:  # low frets: the fingers below the note stay on frets 1, 2 ...
            frets = {i: (f - (k - i) if i < k else f + (i - k)) for i in range(1, 5)}
            frets = {i: max(v, 1) for i, v in frets.items()}
    parts = ["FV=2"]
    for i in range(1, 5):
        parts.append("F%dS=%d,F%dF=%d,F%dP=%d" % (i, string_of(i), i, frets[i], i, 1 if i == k else 0))
    parts.append("E=1")
    return "[" + ",".join(parts) + "]"


def chord_code(fingers):
    """The code of a chord: fingers maps finger -> (string, fret); all pressed."""
    parts = ["FV=2"]
    for i in range(1, 5):
        if i in fingers:
            s, f = fingers[i]
            parts.append("F%dS=%d,F%dF=%d,F%dP=1" % (i, s, i, f, i))
        else:
            s, f = fingers[1]
            parts.append("F%dS=%d,F%dF=%d,F%dP=0" % (i, s, i, f + i - 1, i))
    parts.append("E=1")
    return "[" + ",".join(parts) + "]"


def shape_code(shape, k):
    """The code of a hand shape (finger -> (string, fret)), only finger k pressed."""
    parts = ["FV=2"]
    for i in range(1, 5):
        s, f = shape[i]
        parts.append("F%dS=%d,F%dF=%d,F%dP=%d" % (i, s, i, f, i, 1 if i == k else 0))
    parts.append("E=1")
    return "[" + ",".join(parts) + "]"


def line(s, f, k, style=code_string, flags="", stroke="", base=None):
    text = "%d-%d @%d %s" % (s, f, k, style(s, f, k, base))
    if flags:
        text += " " + flags
    if stroke:
        text += " " + stroke
    return text


def check_note(s, f, k):
    assert 1 <= s <= 6 and 0 <= f <= 24, (s, f)
    assert (k == 0) == (f == 0), (s, f, k)


# ---------------------------------------------------------------------------
# Scale positions of C major (= A natural minor): (string, fret, finger),
# lowest note first.

POS1 = [(6, 1, 1), (6, 3, 3), (5, 0, 0), (5, 2, 2), (5, 3, 3), (4, 0, 0), (4, 2, 2), (4, 3, 3),
        (3, 0, 0), (3, 2, 2), (2, 0, 0), (2, 1, 1), (2, 3, 3), (1, 0, 0), (1, 1, 1), (1, 3, 3)]
POS2 = [(6, 3, 2), (6, 5, 4), (5, 2, 1), (5, 3, 2), (5, 5, 4), (4, 2, 1), (4, 3, 2), (4, 5, 4),
        (3, 2, 1), (3, 4, 3), (3, 5, 4), (2, 3, 1), (2, 5, 3), (2, 6, 4), (1, 3, 1), (1, 5, 3)]
POS3 = [(6, 5, 1), (6, 7, 3), (6, 8, 4), (5, 5, 1), (5, 7, 3), (5, 8, 4), (4, 5, 1), (4, 7, 3),
        (3, 4, 1), (3, 5, 2), (3, 7, 4), (2, 5, 1), (2, 6, 2), (2, 8, 4), (1, 5, 1), (1, 7, 3),
        (1, 8, 4)]
POS4 = [(6, 7, 1), (6, 8, 2), (6, 10, 4), (5, 7, 1), (5, 8, 2), (5, 10, 4), (4, 7, 1), (4, 9, 3),
        (4, 10, 4), (3, 7, 1), (3, 9, 3), (3, 10, 4), (2, 8, 2), (2, 10, 4), (1, 7, 1), (1, 8, 2),
        (1, 10, 4)]
POS5 = [(6, 10, 1), (6, 12, 3), (6, 13, 4), (5, 10, 1), (5, 12, 3), (4, 9, 1), (4, 10, 2),
        (4, 12, 4), (3, 9, 1), (3, 10, 2), (3, 12, 4), (2, 10, 1), (2, 12, 3), (2, 13, 4),
        (1, 10, 1), (1, 12, 3), (1, 13, 4)]
# The first position an octave up (frets 12 to 15).
POS12 = [(s, f + 12, f + 1) for (s, f, k) in POS1]


def pitch(n):
    return TUNING[n[0]] + n[1]


def check_position(notes):
    last = 0
    for n in notes:
        check_note(*n)
        p = pitch(n)
        assert p > last and p % 12 in NAT_MINOR, n
        last = p
    for s in range(1, 7):  # one finger per fret on each string
        on = [n for n in notes if n[0] == s and n[2] > 0]
        assert len({n[2] for n in on}) == len(on), (s, on)
        for a in on:
            for b in on:
                if a[2] < b[2]:
                    assert b[1] - a[1] >= 1 and b[1] - a[1] <= b[2] - a[2] + 1, (a, b)


for _p in (POS1, POS2, POS3, POS4, POS5, POS12):
    check_position(_p)


def nl(n, style=code_string, flags="", stroke="", base=None):
    return line(n[0], n[1], n[2], style, flags, stroke, base)


# ---------------------------------------------------------------------------
# Class 1: single speed.

def page_3101():
    sentences = [
        "li This exercise works primarily on raw right-hand speed, plus an element of control and "
        "coordination caused by the zig-zag fingering movement.",
        "li Use only downstrokes in the first half (bar 1 to 6)",
        "li Use only upstrokes in the second half (bar 7 to 12)",
    ]
    up = []
    for s in range(6, 0, -1):  # fingers 1 and 3, then 2 and 4 on the next string
        pair = [(3, 1), (5, 3)] if s % 2 == 0 else [(4, 2), (6, 4)]
        up += [(s, f, k) for f, k in pair]
    body = ["# up..."]
    for i, n in enumerate(up + list(reversed(up))):
        if i == len(up):
            body.append("# now down...")
        for _ in range(2):
            body += [line(n[0], n[1], n[2], code_neighbour, base=3), "-"]
    return sentences, body


def chromatic(s, frets, fingers, **kw):
    return [line(s, f, k, **kw) for f, k in zip(frets, fingers)]


def across(base, up, strings=None, wrap=lambda lines: lines):
    """The figure 1-2-3-4 at frets base .. base + 3 on each string, up from the
    lowest string (or 4-3-2-1 down from the highest), after its comment."""
    frets, fingers = [base, base + 1, base + 2, base + 3], [1, 2, 3, 4]
    if not up:
        frets, fingers = frets[::-1], fingers[::-1]
    if strings is None:
        strings = range(6, 0, -1) if up else range(1, 7)
    body = ["# up..." if up else "# now down..."]
    for s in strings:
        body += wrap(chromatic(s, frets, fingers))
    return body


def page_3102():
    sentences = [
        "li Four notes per string, one finger per fret: play each string's group four times before "
        "you move on to the next string.",
        "li Keep every finger close to the fretboard and lift it only as far as needed.",
        "li Use alternate picking (down, up, down, up) throughout.",
    ]
    body = ["# up..."]
    for s in range(6, 0, -1):
        for _ in range(4):
            body += chromatic(s, [5, 6, 7, 8], [1, 2, 3, 4])
    body.append("# now down...")
    for s in range(1, 7):
        for _ in range(4):
            body += chromatic(s, [8, 7, 6, 5], [4, 3, 2, 1])
    return sentences, body


def page_3103():
    sentences = [
        "li The chromatic figure 1-2-3-4 across all six strings and back, four times.",
        "li Leave each finger down on its fret until the next string is reached.",
        "li Use alternate picking throughout.",
    ]
    body = []
    for r in range(4):
        body += across(1, True) + across(1, False)
    return sentences, body


def page_3104():
    sentences = [
        "li The chromatic figure 1-2-3-4 moves up one fret on every string: the hand travels "
        "diagonally across the fretboard.",
        "li On the way back the figure comes down one fret per string.",
        "li The second round starts two frets higher.",
    ]
    body = []
    for start in (1, 3):
        body.append("# up...")
        for i, s in enumerate(range(6, 0, -1)):
            b = start + i
            body += chromatic(s, [b, b + 1, b + 2, b + 3], [1, 2, 3, 4])
        body.append("# now down...")
        for i, s in enumerate(range(1, 7)):
            b = start + 5 - i
            body += chromatic(s, [b + 3, b + 2, b + 1, b], [4, 3, 2, 1])
    return sentences, body


# ---------------------------------------------------------------------------
# Class 2: double speed (each note picked twice).

def doubles(lines):
    out = []
    for l in lines:
        out += [l + " D", l.split(" [")[0] + " [%] U"]
    return out


def page_3201():
    sentences = [
        "li Every note is picked twice, down and up: the left hand moves at half the speed of the "
        "right hand.",
        "li Pick from the wrist and keep the strokes small.",
    ]
    body = []
    for base in (1, 5):
        body += across(base, True, wrap=doubles) + across(base, False, wrap=doubles)
    return sentences, body


PENTA_A = [(6, 5, 1), (6, 8, 4), (5, 5, 1), (5, 7, 3), (4, 5, 1), (4, 7, 3), (3, 5, 1), (3, 7, 3),
           (2, 5, 1), (2, 8, 4), (1, 5, 1), (1, 8, 4)]
PENTA_NOTES = {9, 0, 2, 4, 7}
for _n in PENTA_A:
    assert pitch(_n) % 12 in PENTA_NOTES


def page_3202():
    sentences = [
        "li The A minor pentatonic scale in fifth position, every note picked twice (down, up).",
        "li This drill builds the endurance of the picking hand: keep the tempo steady through all "
        "24 bars.",
        "li Relax the forearm and let the wrist do the work.",
    ]
    body = []
    for r in range(4):
        body.append("# up...")
        body += doubles([nl(n) for n in PENTA_A])
        body.append("# now down...")
        body += doubles([nl(n) for n in reversed(PENTA_A)])
    return sentences, body


def page_3203():
    sentences = [
        "li The chromatic figure in fifth position, every note picked twice, up and down across the "
        "strings twice.",
        "li The last bar holds the first note.",
    ]
    body = []
    for r in range(2):
        body += across(5, True, wrap=doubles) + across(5, False, range(2, 7), doubles)
    body.append(line(6, 5, 1, stroke="D"))
    body += ["-"] * 7
    return sentences, body


def single_to_double(strings, up):
    body = []
    for s in strings:
        frets, fingers = ([5, 6, 7, 8], [1, 2, 3, 4]) if up else ([8, 7, 6, 5], [4, 3, 2, 1])
        singles = chromatic(s, frets, fingers)
        strokes = ["D", "U", "D", "U"]
        body += [l + " " + st for l, st in zip(singles, strokes)] * 2
        body += doubles(singles)
    return body


def page_3204():
    sentences = [
        "li One bar of single notes, then the same notes picked twice each: the right hand doubles "
        "its speed while the left hand keeps its pace.",
        "li Keep the beat steady when the doubles begin.",
        "li Every string in turn, up and down.",
    ]
    body = ["# up..."] + single_to_double(range(6, 0, -1), True)
    body += ["# now down..."] + single_to_double(range(1, 7), False)
    return sentences, body


def page_3205():
    sentences = [
        "li One bar of single notes, then the same notes picked twice each.",
        "li This is the short form of the drill, on the three lowest strings.",
    ]
    body = ["# up..."] + single_to_double([6, 5, 4], True)
    body += ["# now down..."] + single_to_double([4, 5, 6], False)
    return sentences, body


# ---------------------------------------------------------------------------
# Class 3: chromatic.

def page_3301():
    sentences = [
        "li The chromatic figure in one position: the index finger stays at the fifth fret.",
        "li One finger per fret, up across the strings and back, played twice.",
    ]
    body = [".LINESIZE=3", ".LOOP=2"] + across(5, True) + across(5, False)
    return sentences, body


def page_3302():
    sentences = [
        "li The chromatic figure with a moving position: after every crossing of the strings the "
        "hand moves up one fret.",
        "li Shift the whole hand at once, keeping one finger per fret.",
    ]
    body = [".LINESIZE=3"]
    for base in (1, 2, 3, 4):
        body += across(base, base % 2 == 1)
    return sentences, body


def page_3303():
    sentences = [
        "li The chromatic scale over two octaves in first position, from the low E to the high E "
        "and back.",
        "li Sharps going up, flats coming down.",
    ]
    up = []
    for s in range(6, 1, -1):
        top = 3 if s == 3 else 4
        up += [(s, f, f) for f in range(0, top + 1)]
    up.append((1, 0, 0))
    assert len(up) == 25 and pitch(up[0]) == 40 and pitch(up[-1]) == 64
    assert all(pitch(b) - pitch(a) == 1 for a, b in zip(up, up[1:]))
    down = list(reversed(up))[1:-1]
    body = [".LINESIZE=3"]
    for r in range(2):
        body.append("# up...")
        body += [nl(n, flags="/S" if i == 0 else "") for i, n in enumerate(up)]
        body.append("# now down...")
        body += [nl(n, flags="/F" if i == 0 else "") for i, n in enumerate(down)]
    return sentences, body


# ---------------------------------------------------------------------------
# Class 4: scales and arpeggios.

def page_3408():
    sentences = [
        "li The diminished seventh arpeggio on the four highest strings. The shape moves up three "
        "frets (a minor third) at a time and stays the same chord.",
        "li Fingers 1, 3, 2, 4 on the strings 4, 3, 2, 1.",
    ]
    shape = [(4, 0, 1), (3, 1, 3), (2, 0, 2), (1, 1, 4)]
    body = [".Loop=2", ".LineSize=3", "# up..."]

    def group(f, notes):
        hand = {k: (s, f + d) for s, d, k in shape}
        return ["%d-%d @%d %s" % (s, f + d, k, shape_code(hand, k)) for s, d, k in notes]

    for f in (1, 4, 7, 10, 13):
        body += group(f, shape)
    body.append("# now down...")
    for f in (10, 7, 4, 1):
        body += group(f, list(reversed(shape)))
    return sentences, body


def scale_position(title, notes):
    sentences = ["li! " + title]
    notes = notes[:16]
    body = ["# up..."] + [nl(n, flags="/U" if i == 0 else "") for i, n in enumerate(notes)]
    body += ["# now down..."] + [nl(n) for n in reversed(notes)]
    return sentences, body


def page_3412():
    return scale_position("BETA scale position 2 (C[A]GED)", POS2)


def page_3413():
    return scale_position("GAMMA scale position (CA[G]ED)", POS3)


def page_3414():
    return scale_position("DELTA scale position (CAG[E]D)", POS4[1:])


def page_3415():
    return scale_position("EPSILON scale position (CAGE[D])", POS5)


# ---------------------------------------------------------------------------
# Class 5: patterns in the C major scale.

C_TWO_OCTAVES = POS4[1:16]  # C3 to C5
assert pitch(C_TWO_OCTAVES[0]) == 48 and pitch(C_TWO_OCTAVES[-1]) == 72


def page_3501():
    sentences = [
        "li The C major scale over two octaves in seventh position, in groups of four notes: "
        "1-2-3-4, 2-3-4-5, 3-4-5-6 ...",
        "li Going down, the groups start one note lower each time.",
    ]
    sc, top = C_TWO_OCTAVES, len(C_TWO_OCTAVES) - 1
    body = [".LINESIZE=3", "# up..."] + [nl(sc[i]) for i in fours(0, top)]
    body += ["# now down..."] + [nl(sc[i]) for i in fours(top, 0)]
    return sentences, body


def page_3503():
    sentences = [
        "li The scale in thirds in fifth position, from A to C and back: every note is followed by "
        "the note a third above it (or below it on the way down).",
        "li The top and the bottom note are held for three steps.",
    ]
    sc, top = POS3, len(POS3) - 1
    body = [".LINESIZE=4", "# up..."] + [nl(sc[i]) for i in thirds(0, top)]
    body += ["-", "-", "# now down..."] + [nl(sc[i]) for i in thirds(top, 0)] + ["-", "-"]
    return sentences, body


def arpeggio_bar(sc, d):
    return [sc[d], sc[d + 2], sc[d + 4], sc[d + 6], sc[d + 7], sc[d + 6], sc[d + 4], sc[d + 2]]


def page_3504():
    sentences = [
        "li The seventh chord on every degree of the C major scale, as an arpeggio: 1-3-5-7, the "
        "octave, then back down 7-5-3.",
        "li Cmaj7, Dm7, Em7, Fmaj7, G7, Am7, Bm7b5, then back down to Dm7.",
    ]
    sc = C_TWO_OCTAVES
    body = [".LINESIZE=3"]
    for d in list(range(0, 7)) + list(range(5, 0, -1)):
        body.append("# " + ["Cmaj7", "Dm7", "Em7", "Fmaj7", "G7", "Am7", "Bm7b5"][d])
        body += [nl(n) for n in arpeggio_bar(sc, d)]
    return sentences, body


def page_3505():
    sentences = [
        "li Each seventh arpeggio up (1-3-5-7), then the scale down from the sixth (6-5-4-3); the next "
        "bar starts on the next degree.",
        "li Up from Am7 to Dm7 an octave higher and back down, in fifth position.",
    ]
    sc = POS3
    names = ["Am7", "Bm7b5", "Cmaj7", "Dm7", "Em7", "Fmaj7", "G7"]
    body = [".LINESIZE=4"]
    for d in list(range(0, 11)) + list(range(10, -1, -1)):
        body.append("# " + names[d % 7])
        for i in (0, 2, 4, 6, 5, 4, 3, 2):
            body.append(nl(sc[d + i]))
    return sentences, body


# ---------------------------------------------------------------------------
# Class 7: bursts and special drills.

PAIRS = [(1, 2, "# 1 and 2..."), (2, 3, "# 2 and 3..."), (3, 4, "# 3 and 4..."),
         (4, 5, "# 4 and 5 ..."), (5, 6, "# 5 and 6 ...")]


def burst(figure, mark):
    body = [".BEATDIVISION=12", ".LINESIZE=2"]
    for hi, lo, comment in PAIRS:
        body.append(comment)
        notes = [(hi, f, k) for f, k in figure] + [(lo, f, k) for f, k in figure]
        for r in range(2):  # three beats of sixteenths
            for i, n in enumerate(notes):
                body += [nl(n, stroke="D" if i % 2 == 0 else "U"), "--"]
        for i, n in enumerate(notes):  # the burst: six notes in the fourth beat
            body += [nl(n, stroke=mark if i % 3 else "D"), "-"]
    return body


def burst_page(technique, figure, mark, tip):
    sentences = [
        "li Three beats of sixteenth notes, then the same six notes as a burst of sextuplets in the "
        "fourth beat.",
        "li In the burst only the first note on each string is picked; the other two are %s." % technique,
        "li Every pair of neighbouring strings in turn, from the highest to the lowest.",
        "+ " + tip,
    ]
    return sentences, burst(figure, mark)


def page_3701():
    return burst_page("pull-offs", [(8, 4), (7, 3), (5, 1)], "p",
                      "Aim for the burst to sound as even as the picked notes.")


def page_3702():
    return burst_page("hammer-ons", [(5, 1), (7, 3), (8, 4)], "h",
                      "Hammer the fingers down firmly, right behind the fret.")


def page_3703():
    sentences = [
        "li Tapping in 32nd notes on the B string: tap the high note with a finger of the picking "
        "hand, pull off to the first finger, hammer on with the little finger and pull off again.",
        "li The chords: E minor, C, D and B (two bars each), played twice.",
    ]
    chords = [("# E minor", 12, 5, "/S"), ("# C", 13, 5, ""), ("# D", 15, 7, ""), ("# B", 12, 4, "")]
    body = [".BEATDIVISION=8", ".LINESIZE=2", ".Loop=2"]
    for name, tap, low, flags in chords:
        body.append(name)
        for i in range(8):
            body.append("2-%d t" % tap)
            body.append(line(2, low, 1, flags=flags if i == 0 else "", stroke="p"))
            body.append(line(2, low + 3, 4, stroke="h"))
            body.append(line(2, low, 1, stroke="p"))
    return sentences, body


def sweep(seq, final, sentences, linesize):
    """seq: a list of (chord, comment), a chord being ([(string, fret, finger)...]
    low string first, its code); the chord goes up with down-strokes and back
    with up-strokes. final: the chord whose lowest note ends the drill, held."""
    body = [".BEATDIVISION=4", ".LINESIZE=%d" % linesize]
    previous = None
    for (notes, ccode), comment in seq:
        if comment:
            body.append(comment)
        back = list(reversed(notes))[1:-1]
        for i, (s, f, k) in enumerate(notes):
            marks = ccode if i == 0 and ccode != previous else "[%]"
            body.append("%d-%d @%d %s D" % (s, f, k, marks))
        for s, f, k in back:
            body.append("%d-%d @%d [%%] U" % (s, f, k))
        previous = ccode
    if final:
        (s, f, k), ccode = final[0][0], final[1]
        body.append("%d-%d @%d %s D" % (s, f, k, ccode if ccode != previous else "[%]"))
        body += ["-", "-", "-"]
    return sentences, body


def chord(notes):
    fingers = {}
    for s, f, k in notes:
        fingers.setdefault(k, (s, f))
    return notes, chord_code(fingers)


# Four-string shapes (strings 4 to 1).
F_SMALL = chord([(4, 3, 3), (3, 2, 2), (2, 1, 1), (1, 1, 1)])
G_SMALL = chord([(4, 5, 3), (3, 4, 2), (2, 3, 1), (1, 3, 1)])
AM_SMALL = chord([(4, 7, 3), (3, 5, 1), (2, 5, 1), (1, 5, 1)])


def minor_a_form(f):  # strings 5 to 1, root on string 5
    return chord([(5, f, 1), (4, f + 2, 3), (3, f + 2, 4), (2, f + 1, 2), (1, f, 1)])


def major_a_form(f):
    return chord([(5, f, 1), (4, f + 2, 2), (3, f + 2, 3), (2, f + 2, 4), (1, f, 1)])


def page_3704():
    sentences = [
        "li Sweep the pick across the four highest strings in one motion: down-strokes up the chord, "
        "up-strokes back.",
        "li Let each note stop as soon as the next one sounds (lift the finger or roll it off).",
        "li The chords: F, G and A minor.",
    ]
    seq = [(F_SMALL, "# F"), (F_SMALL, ""), (G_SMALL, "# G"), (G_SMALL, ""), (AM_SMALL, "# A minor"),
           (AM_SMALL, ""), (G_SMALL, "# G"), (G_SMALL, "")]
    return sweep(seq, AM_SMALL, sentences, 4)


def page_3705():
    sentences = [
        "li Five-string sweeps of minor chords with the root on the A string.",
        "li Down-strokes from the A string to the high E string, up-strokes back to the D string.",
        "li The chords: D minor, E minor and A minor.",
    ]
    dm, em, am = minor_a_form(5), minor_a_form(7), minor_a_form(12)
    seq = [(dm, "# D minor"), (dm, ""), (em, "# E minor"), (em, ""), (am, "# A minor"), (am, "")]
    return sweep(seq, am, sentences, 4)


def page_3706():
    sentences = [
        "li Sweeps over two chords, A minor and G, one bar each.",
        "li Move the hand to the new chord while the last up-stroke sounds.",
    ]
    am, g = minor_a_form(12), major_a_form(10)
    seq = []
    for r in range(4):
        seq += [(am, "# A minor"), (g, "# G")]
    return sweep(seq, None, sentences, 2)


# ---------------------------------------------------------------------------
# 4000: a 100-bar solo in A minor over the whole neck, built from a table of
# phrases. Each phrase is four bars (32 steps) of note indices into one scale
# position; all but the last phrase end on a held note.

POSITIONS = {"p1": POS1, "p2": POS2, "p3": POS3, "p4": POS4, "p5": POS5, "p12": POS12}


def run(a, b):
    step = 1 if b >= a else -1
    return list(range(a, b + step, step))


def fours(a, b):
    out = []
    if b >= a:
        for i in range(a, b - 2):
            out += [i, i + 1, i + 2, i + 3]
    else:
        for i in range(a, b + 2, -1):
            out += [i, i - 1, i - 2, i - 3]
    return out


def thirds(a, b):
    out = []
    if b >= a:
        for i in range(a, b - 1):
            out += [i, i + 2]
    else:
        for i in range(a, b + 1, -1):
            out += [i, i - 2]
    return out


# Chord tones within a position, given as indices; an arpeggio up and down.
def arp(indices):
    return indices + list(reversed(indices))[1:-1]


# The phrase table: (position, note indices; an index may be a tuple
# (string, fret, finger) for a note outside the scale, e.g. G sharp).
def solo_phrases():
    gs = {"p1": [(6, 4, 4), (3, 1, 1), (1, 4, 4)], "p3": [(4, 6, 2)], "p5": [(3, 13, 4)]}
    G = ("gs", 0)
    P = []
    # 1-4: first position, with the open strings
    P.append(("p1", run(2, 15) + run(14, 4) + [3, 2, 4, 6, 4, 2]))
    P.append(("p1", thirds(2, 14) + run(13, 6) + [9]))
    P.append(("p1", fours(2, 9) + run(10, 2) + [3, 2]))
    P.append(("p1", arp([2, 4, 6, 9, 11, 13]) + arp([5, 7, 9, 12, 14]) + [3, 6, ("gs", 1), 10, 12, 13, 11, 9]
                    + [10, 8, 6, 4, 2]))
    # 5-8: second position
    P.append(("p2", run(1, 15) + run(14, 1) + [3, 1]))
    P.append(("p2", fours(1, 8) + [10, 12, 15, 14, 12, 10, 8, 5, 3, 2, 1]))
    P.append(("p2", thirds(15, 1) + [2, 4, 3, 2, 1]))
    P.append(("p2", arp([1, 3, 5, 8, 10, 12, 15]) + arp([4, 6, 8, 11, 13]) + arp([2, 5, 7, 9, 12]) + [3, 2, 1]))
    # 9-12: fifth position; E major over the dominant
    P.append(("p3", run(0, 16) + run(15, 4) + [2, 0]))
    P.append(("p3", fours(16, 9) + run(8, 0) + [2, 0]))
    P.append(("p3", arp([0, 2, 4, 7, 9, 11, 14, 16]) + [4, G, 8, 11, 8, G, 4] + [7, 9, 11, 14, 11, 9, 7, 4, 2, 0]))
    P.append(("p3", thirds(0, 16) + [14]))
    # 13-16: seventh position
    P.append(("p4", run(0, 16) + run(15, 6) + [8, 10, 8, 6]))
    P.append(("p4", fours(6, 15) + [13, 10, 6]))
    P.append(("p4", thirds(16, 3) + [6, 8, 10, 13, 10, 8, 6]))
    P.append(("p4", arp([6, 8, 10, 13, 15]) + arp([4, 6, 8, 11, 13, 15]) + arp([5, 7, 9, 12, 14, 16]) + [8, 7, 6]))
    # 17-20: ninth position, then the twelfth fret
    P.append(("p5", run(4, 16) + run(15, 4) + [6, 8, 11, 8, 6, 4]))
    P.append(("p5", fours(16, 8) + run(7, 4) + [6, 5, 4]))
    P.append(("p5", [1, 5, 8, G, 12, 14, 15, 12, G, 8, 5, 1] + arp([4, 6, 8, 11, 13, 15]) + run(7, 13) + [12, 11]))
    P.append(("p12", run(2, 15) + run(14, 2) + [4, 6, 4, 2]))
    # 21-25: back down the neck to the end
    P.append(("p12", fours(15, 8) + run(7, 2) + [4, 6, 4, 3, 2]))
    P.append(("p4", thirds(16, 2) + [3, 1, 3, 5, 6]))
    P.append(("p3", arp([0, 2, 4, 7, 9, 11, 14, 16]) + fours(15, 10) + [9, 8, 7, 4, 0]))
    P.append(("p2", run(15, 0) + run(1, 15)))
    P.append(("p1", run(15, 0) + run(1, 9) + [6, 4, 2, 4, 6, 4, 2]))
    return P, gs


def page_4000():
    phrases, gs = solo_phrases()
    assert len(phrases) == 25
    notes = []  # (string, fret, finger) or "-" , with the phrase's start marked
    starts = []
    for pi, (pos, idx) in enumerate(phrases):
        sc = POSITIONS[pos]
        out = []
        for i in idx:
            if isinstance(i, tuple):
                out.append(gs[pos][i[1]])
            else:
                out.append(sc[i])
        hold = pi < 24
        assert len(out) == (31 if hold else 32), (pi, len(out))
        starts.append(len(notes))
        notes += out
        if hold:
            notes.append("-")
    assert len(notes) == 800
    body = []
    spelling = "F"
    stem = None
    for i, n in enumerate(notes):
        if i % 8 == 0:
            if i in starts and i > 0:
                body.append("")
            body.append("#%d" % (i // 8 + 1))
        if n == "-":
            body.append("-")
            continue
        check_note(*n)
        p = pitch(n)
        flags = []
        if p % 12 == 8 and spelling != "S":  # G sharp
            flags.append("/S")
            spelling = "S"
        elif p % 12 != 8 and spelling == "S" and i in starts:
            flags.append("/F")
            spelling = "F"
        want = "/U" if p < 59 else "/D"  # stems up below the middle line
        if i == len(notes) - 1:
            want = "/W"
        if want != stem:
            flags.append(want)
            stem = want
        if i == 400:
            flags.append("/N")
        body.append(nl(n, flags=" ".join(flags)))
    return [], body


# ---------------------------------------------------------------------------

PAGES = {
    3101: page_3101, 3102: page_3102, 3103: page_3103, 3104: page_3104,
    3201: page_3201, 3202: page_3202, 3203: page_3203, 3204: page_3204, 3205: page_3205,
    3301: page_3301, 3302: page_3302, 3303: page_3303,
    3408: page_3408, 3412: page_3412, 3413: page_3413, 3414: page_3414, 3415: page_3415,
    3501: page_3501, 3503: page_3503, 3504: page_3504, 3505: page_3505,
    3701: page_3701, 3702: page_3702, 3703: page_3703, 3704: page_3704, 3705: page_3705,
    3706: page_3706, 4000: page_4000,
}


def main():
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources", "embedded", "kxv")
    only = {int(a) for a in sys.argv[1:]}
    for pid, make in PAGES.items():
        if only and pid not in only:
            continue
        sentences, body = make()
        with open(os.path.join(root, "%d.txt" % pid), "w", newline="\n") as out:
            out.write("\n".join(sentences + ["---"] + body) + "\n")


if __name__ == "__main__":
    main()
