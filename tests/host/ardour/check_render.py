#!/usr/bin/env python3
"""Judges Ardour renders of the test sequence (standard library only).

  check_render.py level WAV                 audible, finite, not clipped, sounding all through
  check_render.py agree WAV_A WAV_B         levels agree within 0.5 dB, overall and second by second
  check_render.py same WAV_A WAV_B          the two renders are the same, sample for sample
  check_render.py descriptors LOG           Ardour's generic-control descriptors of a few LV2 parameters
  check_render.py grid WAV                  a drum pattern's hits on the host's 16ths at 120 BPM, from 0
  check_render.py reopen SESSION BEFORE AFTER
                                            a reopened project: the plug-in's state in the snapshot
                                            "reopened" is the one saved in "vorn", and the render AFTER
                                            reopening is the render BEFORE saving
"""
import array
import base64
import glob
import os
import math
import re
import struct
import sys
import xml.etree.ElementTree as ET

SEGMENT_S = 1.0
AGREE_DB = 0.5


def read_wav(path):
    data = open(path, 'rb').read()
    if data[:4] != b'RIFF' or data[8:12] != b'WAVE':
        raise SystemExit(f'{path}: not a WAV file')
    pos, fmt, body = 12, None, None
    while pos + 8 <= len(data):
        cid, size = data[pos:pos + 4], struct.unpack('<I', data[pos + 4:pos + 8])[0]
        chunk = data[pos + 8:pos + 8 + size]
        if cid == b'fmt ':
            fmt = struct.unpack('<HHIIHH', chunk[:16])
            if fmt[0] == 0xFFFE:  # extensible: the real tag leads the sub-format GUID
                fmt = (struct.unpack('<H', chunk[24:26])[0],) + fmt[1:]
        elif cid == b'data':
            body = chunk
        pos += 8 + size + (size & 1)
    if fmt is None or body is None:
        raise SystemExit(f'{path}: no fmt or data chunk')
    tag, channels, rate, _, _, bits = fmt
    if tag == 3 and bits == 32:
        samples = array.array('f', body)
    elif tag == 1 and bits == 16:
        samples = [x / 32768.0 for x in array.array('h', body)]
    elif tag == 1 and bits == 24:
        samples = [int.from_bytes(body[i:i + 3], 'little', signed=True) / 8388608.0 for i in range(0, len(body) - 2, 3)]
    else:
        raise SystemExit(f'{path}: unsupported format tag {tag}, {bits} bits')
    frames = len(samples) // channels
    return rate, [samples[c::channels][:frames] for c in range(channels)]


def db(power):
    return 10.0 * math.log10(power) if power > 0 else -math.inf


def power(xs):
    return sum(x * x for x in xs) / max(1, len(xs))


def segments(channel, rate):
    step = int(SEGMENT_S * rate)
    return [channel[i:i + step] for i in range(0, len(channel) - step + 1, step)]


def level(path):
    rate, chans = read_wav(path)
    problems = []
    seconds = len(chans[0]) / rate
    if seconds < 3.9:
        problems.append(f'only {seconds:.2f} s long')
    for c, xs in enumerate(chans):
        finite = [x for x in xs if math.isfinite(x)]
        bad = len(xs) - len(finite)
        peak = max((abs(x) for x in finite), default=0.0)
        total = db(power(finite))
        per = [db(power(s)) for s in segments(finite, rate)]
        print(f'{path} ch{c + 1}: rms {total:.2f} dBFS, peak {peak:.4f}, non-finite {bad}; '
              f'per second: ' + ' '.join(f'{p:.2f}' for p in per))
        if bad:
            problems.append(f'ch{c + 1}: {bad} non-finite samples')
        if total < -40.0:
            problems.append(f'ch{c + 1}: silent ({total:.1f} dBFS)')
        if any(p < -50.0 for p in per):
            problems.append(f'ch{c + 1}: a silent second among ' + ' '.join(f'{p:.1f}' for p in per))
        if peak >= 1.0:
            problems.append(f'ch{c + 1}: clipped (peak {peak:.3f})')
    return problems


def agree(path_a, path_b):
    rate_a, a = read_wav(path_a)
    rate_b, b = read_wav(path_b)
    if rate_a != rate_b or len(a) != len(b):
        return [f'formats differ: {rate_a} Hz x {len(a)} ch against {rate_b} Hz x {len(b)} ch']
    problems = []
    for c in range(len(a)):
        total = db(power(a[c])) - db(power(b[c]))
        per = [db(power(x)) - db(power(y)) for x, y in zip(segments(a[c], rate_a), segments(b[c], rate_b))]
        worst = max((abs(d) for d in per), default=0.0)
        print(f'ch{c + 1}: level difference {total:+.3f} dB overall, at most {worst:.3f} dB in any second')
        if not abs(total) <= AGREE_DB:
            problems.append(f'ch{c + 1}: overall levels differ by {total:+.2f} dB')
        if not worst <= AGREE_DB:
            problems.append(f'ch{c + 1}: a second differs by {worst:.2f} dB')
    return problems


def same(path_a, path_b):
    if not os.path.exists(path_b):
        return [f'no second render {path_b}']
    rate_a, a = read_wav(path_a)
    rate_b, b = read_wav(path_b)
    if rate_a != rate_b or len(a) != len(b) or any(len(x) != len(y) for x, y in zip(a, b)):
        return ['the renders differ in rate, channels or length']
    problems = []
    for c in range(len(a)):
        differing = sum(1 for x, y in zip(a[c], b[c]) if x != y)
        error = sum((x - y) ** 2 for x, y in zip(a[c], b[c]))
        below = db(power(a[c])) - db(error / max(1, len(a[c])))
        print(f'ch{c + 1}: {differing} of {len(a[c])} samples differ'
              + (f', the difference {below:.1f} dB below the signal' if differing else ''))
        if differing:
            problems.append(f'ch{c + 1}: {differing} samples differ between the two exports')
    return problems


GRID_BPM = 120.0
HIT_SAMPLES = 256    # a hit's level: its first samples after the grid point
LEAD_SAMPLES = 1024  # ... against what sounded this long before it (up to 64 samples before)
HIT_RISE = 2.0       # ... at least this many times louder (RMS); off the grid it is not
HIT_LEVEL = 0.05


def grid(path):
    rate, chans = read_wav(path)
    x = [max(abs(l), abs(r)) for l, r in zip(chans[0], chans[-1])]
    step = rate * 60.0 / GRID_BPM / 4.0
    rms = lambda s: math.sqrt(power(s))
    problems, rises = [], []
    k = 0
    while round(k * step) + HIT_SAMPLES <= len(x):
        at = int(round(k * step))
        hit = rms(x[at:at + HIT_SAMPLES])
        lead = rms(x[max(0, at - LEAD_SAMPLES):max(0, at - 64)]) if at >= LEAD_SAMPLES else 0.0
        rises.append(hit / lead if lead > 0 else math.inf)
        if hit < HIT_LEVEL or hit < HIT_RISE * lead:
            problems.append(f'no hit at 16th {k} (sample {at}): RMS {hit:.3f}, {lead:.3f} just before')
        k += 1
    print(f'{path}: {k} sixteenths at {GRID_BPM:g} BPM, each hit against what sounded before it: '
          + ' '.join(f'{r:.1f}' for r in rises))
    if k < 16:
        problems.append(f'only {k} sixteenths long')
    return problems


REOPEN_BELOW_DB = 80.0  # the renders before and after may differ this far below the signal
JUCE_BASE64 = '.ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+'


def juce_base64(text):
    """JUCE's MemoryBlock::toBase64Encoding: "<size>.<chars>", six bits a char, lowest first."""
    size, chars = text.split('.', 1)
    value = 0
    for i, c in enumerate(chars):
        value |= JUCE_BASE64.index(c) << (6 * i)
    return value.to_bytes(int(size), 'little')


def plugin_state(session, snapshot):
    """The plug-in's own chunk ("VC2!", length, XML) in a snapshot of the session, as XML."""
    text = open(os.path.join(session, snapshot + '.ardour'), encoding='utf-8').read()
    vst3 = re.search(r'<chunk>([^<]+)</chunk>', text)
    if vst3:  # the VST3's component state, in Ardour's base64
        raw = base64.b64decode(vst3.group(1))
    else:     # the LV2's state folder, named by the snapshot; the chunk in JUCE's base64
        folder = re.search(r'<lv2 [^>]*(?:state|template)-dir="([^"]+)"', text)
        if not folder:
            raise SystemExit(f'{snapshot}: no plug-in state in the snapshot')
        ttl = glob.glob(os.path.join(session, 'plugins', '*', folder.group(1), 'state.ttl'))
        string = re.search(r'StateString>\s+"([^"]+)"', open(ttl[0]).read()) if ttl else None
        if not string:
            raise SystemExit(f'{snapshot}: no state string in the LV2 state')
        raw = juce_base64(string.group(1))
    at = raw.find(b'VC2!')
    if at < 0:
        raise SystemExit(f'{snapshot}: no VornSynth chunk in the plug-in state')
    length = struct.unpack('<I', raw[at + 4:at + 8])[0]
    return ET.fromstring(raw[at + 8:at + 8 + length].rstrip(b'\0'))


def reopen(session, before_path, after_path):
    problems = []
    saved, reopened = plugin_state(session, 'vorn'), plugin_state(session, 'reopened')
    for name, value in saved.attrib.items():
        if reopened.get(name) != value:
            problems.append(f'state attribute {name}: saved "{value}", reopened "{reopened.get(name)}"')
    values = lambda root: {p.get('id'): float(p.get('value')) for p in root.iter('PARAM')}
    a, b = values(saved), values(reopened)
    moved = [f'{k} {a[k]:g} -> {b.get(k)}' for k in a if k not in b or abs(a[k] - b[k]) > 1e-6 * max(1.0, abs(a[k]))]
    print(f'plug-in state: {len(a)} parameters saved as "{saved.get("presetName")}" '
          f'(modified {saved.get("presetModified")}), {len(moved)} moved after reopening')
    if len(a) != 581 or moved:
        problems.append(f'{len(moved)} of {len(a)} parameters moved: ' + ', '.join(moved[:10]))
    def patterns(root):
        found = root.find('PATTERNS')
        return ET.tostring(found) if found is not None else b''
    if patterns(saved) != patterns(reopened):
        problems.append('the pattern bank differs after reopening')

    rate_a, x = read_wav(before_path)
    rate_b, y = read_wav(after_path)
    if rate_a != rate_b or len(x) != len(y) or len(x[0]) != len(y[0]):
        return problems + ['the renders differ in format or length']
    signal = sum(power(c) for c in x)
    difference = sum(power([p - q for p, q in zip(c, d)]) for c, d in zip(x, y))
    below = db(signal) - db(difference) if difference > 0 else math.inf
    print(f'renders: before {db(power(x[0])):.1f} dBFS, after {db(power(y[0])):.1f} dBFS, '
          f'difference {below:.1f} dB below the signal')
    if signal <= 0:
        problems.append('the render before saving is silent')
    if not below >= REOPEN_BELOW_DB:
        problems.append(f'the render after reopening differs only {below:.1f} dB below the signal')
    return problems


# What Ardour's generic controls must get from the LV2 description: the range
# the plug-in declares and a value format in the parameter's unit. Ardour 7
# reads units for LV2 parameters; the logarithmic flag is reported, not required.
EXPECTED = {
    'f_cutoff':   (20.0, 20000.0, 'Hz'),
    'ae_a':       (0.001, 10.0, ' s'),
    'eq_lo_gain': (-18.0, 18.0, 'dB'),
    'o1_cents':   (-100.0, 100.0, 'ct'),
    'master':     (0.0, 3.0, ''),
}


def descriptors(log_path):
    found = {}
    for line in open(log_path, errors='replace'):
        m = re.match(r'descriptor id=(\S+) lower=(\S+) upper=(\S+) normal=(\S+) logarithmic=(\S+) unit_format=\[(.*)\]$',
                     line.rstrip('\n'))
        if m:
            found[m.group(1)] = m
            print(line.rstrip('\n'))
    problems = []
    for pid, (lower, upper, unit) in EXPECTED.items():
        m = found.get(pid)
        if m is None:
            problems.append(f'{pid}: Ardour shows no control for it')
            continue
        if not (math.isclose(float(m.group(2)), lower, rel_tol=1e-6) and math.isclose(float(m.group(3)), upper, rel_tol=1e-6)):
            problems.append(f'{pid}: range {m.group(2)}..{m.group(3)}, expected {lower:g}..{upper:g}')
        fmt = m.group(6)
        if (unit and unit not in fmt) or (not unit and fmt):
            problems.append(f'{pid}: value format [{fmt}], expected ' + (f'one in "{unit.strip()}"' if unit else 'none'))
    return problems


def main(argv):
    if len(argv) == 3 and argv[1] == 'level':
        problems = level(argv[2])
    elif len(argv) == 4 and argv[1] == 'agree':
        problems = agree(argv[2], argv[3])
    elif len(argv) == 4 and argv[1] == 'same':
        problems = same(argv[2], argv[3])
    elif len(argv) == 3 and argv[1] == 'descriptors':
        problems = descriptors(argv[2])
    elif len(argv) == 3 and argv[1] == 'grid':
        problems = grid(argv[2])
    elif len(argv) == 5 and argv[1] == 'reopen':
        problems = reopen(argv[2], argv[3], argv[4])
    else:
        print(__doc__, file=sys.stderr)
        return 2
    for p in problems:
        print('FAIL: ' + p, file=sys.stderr)
    return 1 if problems else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
