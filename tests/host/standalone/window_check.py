#!/usr/bin/env python3
"""Looks at a screenshot of the standalone window (raw 8-bit RGB) for JUCE's
feedback banner: a strip of light goldenrod yellow (250, 250, 210) across the
window over a dark goldenrod line (184, 134, 11). Also checks the window painted.

  window_check.py shot.rgb WIDTH HEIGHT
"""
import sys

BANNER = (250, 250, 210)
BANNER_LINE = (184, 134, 11)


def near_set(c, tolerance=8):
    r = range(-tolerance, tolerance + 1)
    return {(c[0] + a, c[1] + b, c[2] + d) for a in r for b in r for d in r}


def main(path, width, height):
    data = open(path, 'rb').read()
    if len(data) != width * height * 3:
        print(f'FAIL: {path} holds {len(data)} bytes, not {width}x{height} RGB', file=sys.stderr)
        return 1
    banner, line = near_set(BANNER), near_set(BANNER_LINE)
    banner_rows = line_rows = 0
    colours = set()
    stride = width * 3
    for y in range(height):
        row = data[y * stride:(y + 1) * stride]
        pixels = list(zip(row[0::3], row[1::3], row[2::3]))
        colours.update(pixels)
        banner_rows += sum(p in banner for p in pixels) >= 0.4 * width
        line_rows += sum(p in line for p in pixels) >= 0.9 * width
    colours = len(colours)
    print(f'window {width}x{height}: {colours} colours, {banner_rows} rows of banner yellow, {line_rows} banner edge rows')

    problems = []
    if banner_rows >= 8 or line_rows > 0:
        problems.append('the window shows the feedback banner')
    if colours < 4:
        problems.append('the window did not paint')
    for p in problems:
        print('FAIL: ' + p, file=sys.stderr)
    return 1 if problems else 0


if __name__ == '__main__':
    if len(sys.argv) != 4:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    sys.exit(main(sys.argv[1], int(sys.argv[2]), int(sys.argv[3])))
