#!/usr/bin/env python3
"""Reads the ship's position from the screenshots of keys-on-desktop.sh and prints its moves."""
import os
import subprocess
import sys

SHIP = (0xF8, 0x64, 0xD8)  # the ship's main colour
GROUND = (0xD8, 0, 0)


def ship_x(path):
    """The mean x of the ship's colour in the band above the red ground; None if not seen."""
    data = subprocess.run(["convert", path, "ppm:-"], capture_output=True, check=True).stdout
    magic, width, height, depth, pixels = data.split(maxsplit=4)
    width, height = int(width), int(height)

    def at(x, y):
        i = (y * width + x) * 3
        return tuple(pixels[i:i + 3])

    ground = None
    for y in range(height - 1, -1, -1):
        if sum(1 for x in range(0, width, 2) if at(x, y) == GROUND) > 50:
            ground = y
        elif ground is not None:
            break
    if ground is None:
        return None
    xs = []
    for y in range(ground - 26, ground - 4):
        row = [x for x in range(width) if at(x, y) == SHIP]
        if len(row) >= 6:
            xs += row
    return sum(xs) / len(xs) if xs else None


def main(folder):
    x = {name: ship_x(os.path.join(folder, name + ".png"))
         for name in ("alt0", "alt1", "alt2", "alt3", "esc0", "esc1", "focus0", "focus1",
                      "focus2")}
    if any(v is None for v in x.values()):
        print("the ship was not found in every screenshot:", x)
        return 1
    print("Left held 0.5 s:                        %+.0f pixels" % (x["alt1"] - x["alt0"]))
    print("Right held 0.5 s after a tap of Alt:    %+.0f pixels" % (x["alt3"] - x["alt2"]))
    print("Right held 0.5 s after File and Escape: %+.0f pixels" % (x["esc1"] - x["esc0"]))
    print("Right held, the focus away, released there, the focus back: %+.0f pixels, then %+.0f"
          " in 0.5 s with no key held"
          % (x["focus1"] - x["focus0"], x["focus2"] - x["focus1"]))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
