#!/usr/bin/env python3
"""Draws the sub-operator module's pictures as PNG files (bitmap_<id>.png):
the 16x16 depot bitmaps of the classes with their shared mask (772), and the
21x21 box icons of every sub-operator (active, active but invalid, inactive).
Each picture is a square in the colour of the class's family with the class's
letter; invalid boxes are red, inactive ones grey. Run it to redraw them; the
build embeds whatever bitmap_<id>.png files this folder holds."""
import struct
import zlib

FONT = {  # 5x7 letters, one string per row
    'A': ["01110", "10001", "10001", "11111", "10001", "10001", "10001"],
    'B': ["11110", "10001", "10001", "11110", "10001", "10001", "11110"],
    'C': ["01111", "10000", "10000", "10000", "10000", "10000", "01111"],
    'F': ["11111", "10000", "10000", "11110", "10000", "10000", "10000"],
    'G': ["01111", "10000", "10000", "10011", "10001", "10001", "01111"],
    'I': ["01110", "00100", "00100", "00100", "00100", "00100", "01110"],
    'K': ["10001", "10010", "10100", "11000", "10100", "10010", "10001"],
    'M': ["10001", "11011", "10101", "10101", "10001", "10001", "10001"],
    'N': ["10001", "11001", "10101", "10011", "10001", "10001", "10001"],
    'O': ["01110", "10001", "10001", "10001", "10001", "10001", "01110"],
    'P': ["11110", "10001", "10001", "11110", "10000", "10000", "10000"],
    'Q': ["01110", "10001", "10001", "10001", "10101", "10010", "01101"],
    'R': ["11110", "10001", "10001", "11110", "10100", "10010", "10001"],
    'S': ["01111", "10000", "10000", "01110", "00001", "00001", "11110"],
    'T': ["11111", "00100", "00100", "00100", "00100", "00100", "00100"],
    'V': ["10001", "10001", "10001", "10001", "10001", "01010", "00100"],
    'W': ["10001", "10001", "10001", "10101", "10101", "11011", "10001"],
    'X': ["10001", "10001", "01010", "00100", "01010", "10001", "10001"],
    'Y': ["10001", "10001", "01010", "00100", "00100", "00100", "00100"],
}

FAMILY = {
    'input': (60, 110, 200), 'output': (50, 150, 70), 'test': (220, 130, 30), 'logic': (140, 80, 180),
    'value': (30, 150, 150), 'function': (170, 60, 60), 'scene': (150, 100, 50), 'notes': (200, 175, 40),
    'particles': (200, 80, 140),
}

# class: (letter, family, depot bitmap, active box, invalid box, inactive box)
CLASSES = {
    'InputStandard': ('I', 'input', 773, 825, 851, 824),
    'InputCustom': ('I', 'input', 773, 827, 849, 826),
    'InputProxy': ('I', 'input', 773, 801, 850, 800),
    'OutputStandard': ('O', 'output', 776, 832, 858, 828),
    'OutputNew': ('O', 'output', 776, 830, None, 831),
    'OutputCustom': ('O', 'output', 776, 833, 856, 829),
    'OutputTest': ('T', 'test', 835, 836, 859, 834),
    'Convert': ('C', 'logic', 781, 785, 817, 782),
    'Function': ('F', 'function', 784, 783, 818, 780),
    'Scalar': ('S', 'value', 796, 795, 853, 794),
    'Vector': ('V', 'value', 799, 798, 812, 797),
    'Object': ('B', 'scene', 805, 806, 854, 804),
    'Icon': ('K', 'scene', 838, 839, 820, 837),
    'Switch': ('W', 'logic', 809, 811, 865, 808),
    'Random': ('R', 'value', 790, 789, 864, 788),
    'AmountChange': ('A', 'output', 815, 816, 866, 814),
    'Condition': ('Q', 'logic', 822, 823, 813, 821),
    'PickObject': ('P', 'scene', 844, 843, 862, 845),
    'Geometry': ('G', 'scene', 841, 842, 819, 840),
    'Notes': ('N', 'notes', 770, 771, None, 769),
    'Parameter': ('M', 'value', 786, 787, None, 779),
    'Particles': ('X', 'particles', 792, 793, 861, 791),
    'Pipe': ('Y', 'logic', 807, 810, 863, 803),
}
SHARED_MASK = 772
WHITE, BLACK = (255, 255, 255), (0, 0, 0)


def png(path, pixels):
    height, width = len(pixels), len(pixels[0])
    raw = b''.join(b'\x00' + bytes(c for p in row for c in p) for row in pixels)
    def chunk(kind, data):
        return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data) & 0xffffffff)
    data = (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 2, 0, 0, 0)) +
            chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b''))
    with open(path, 'wb') as f:
        f.write(data)


def darker(c, k=0.6):
    return tuple(int(v * k) for v in c)


def square(size, fill, letter, ink):
    """A square with a one-pixel darker border and the letter in the middle."""
    img = [[fill] * size for _ in range(size)]
    for i in range(size):
        for j in (0, size - 1):
            img[i][j] = img[j][i] = darker(fill)
    top, left = (size - 7) // 2, (size - 5) // 2
    for r, row in enumerate(FONT[letter]):
        for c, bit in enumerate(row):
            if bit == '1':
                img[top + r][left + c] = ink
    return img


def main():
    drawn = set()
    for letter, family, depot, active, invalid, inactive in CLASSES.values():
        colour = FAMILY[family]
        if depot not in drawn:
            png(f'bitmap_{depot}.png', square(16, colour, letter, WHITE))
            drawn.add(depot)
        png(f'bitmap_{active}.png', square(21, colour, letter, WHITE))
        if invalid:
            png(f'bitmap_{invalid}.png', square(21, (200, 40, 40), letter, WHITE))
        png(f'bitmap_{inactive}.png', square(21, (170, 170, 170), letter, (110, 110, 110)))
    # The shared depot mask: the picture's square opaque (black) on white.
    png(f'bitmap_{SHARED_MASK}.png', [[BLACK] * 16 for _ in range(16)])


if __name__ == '__main__':
    main()
