#!/usr/bin/env python3
"""Draws the data-operator module's Data View pictures as PNG files
(bitmap_<id>.png); the build embeds whatever bitmap_<id>.png files this folder
holds as bitmap <id> of the module.

- 404, 405, 415, 416: the 10x10 open/close mark of a box: the lower-right half
  a dark triangle (80 grey when the box is active, 117 when inactive) with a
  white arrow pointing right (closed) or left (open); the upper-left half light
  grey (192), which the painter clips away.
- 454, 455, 456: the 28x26 picture of a closed block: a stack of three small
  boxes, each with a square icon and a title line.
- 478, 480: the 16x12 padlock of a group title, closed and open; 481 and 482
  their masks, white where the image shows. The padlock fills the group's lock
  region: a body ellipse over columns 5-15 and rows 4-11, a shackle ring over
  columns 7-15 (closed) or 0-8 (open, lifted off the body).

Cursors (cursor_<id>.png, RGBA with a "hotspot" text "x,y"; the build embeds
them as cursor <id>):
- 1616: an open hand (the navigator's view frame, the pan tool), hot spot in
  the palm;
- 1617: a closed hand (dragging the view frame), hot spot in the fist.
- The mouse modes' cursors, each an arrow (hot spot at its tip) with a badge
  at the lower right, or a shape of its own with the hot spot at its centre:
  1606 arrow with a block of boxes (a member can be dragged out), 1607 a hook
  marker between two side arrows (slide a hook), 1608 arrow with a hook
  marker (a wire can start here), 1610 a cross with a dotted tail (a wire is
  drawn), 1611 the cross with a filled ring (the wire can end here), 1612
  four arrows (a press moves the item), 1613 an X over a line (cut a wire),
  1614 arrow with a dotted box and a plus (Ctrl: adding), 1615 arrow with a
  plus (Shift: toggling, cloning), 30982 arrow with a minus (Alt:
  deselecting).
Frame pictures:
- 101: the frame's toolbar strip, sixteen 16x15 images side by side: 0 and 1
  the pan hand (normal, disabled), 10 and 11 the description page, 12 and 13
  the navigator (a map with its red view frame), 14 and 15 the output order
  (a numbered list); the others are empty. 103 is its mask, white where the
  strip is transparent.
- Icons (icon_<id>.png, RGBA; the build embeds them as icon <id>): 400 the
  frame's 32x32 icon, 401 its 16x16 one: two boxes joined by a wire.
- Cursor 30981: the divider cursor, a two-headed vertical arrow between two
  bars, hot spot in the middle.
Rollout buttons (64x16 strips of four 16x16 pictures: out, in, and the two
disabled; masks white where transparent):
- 408 with mask 407: the Data View lock, an open padlock (out) and a closed
  one (in).
- 533 with mask 532: the activity master, two linked rings, the left one
  filled while a master is set (in).
Depot pictures:
- 402: the Data Operator's own 16x16 depot picture (two small boxes joined
  by a wire), which every class without a picture of its own shows in the
  depot; 110 its mask, white where the picture is transparent.
- 406: the 102x41 outline of a box dragged in from the depot: a light box
  with a dark edge and an icon square at the left; the label is drawn over
  it from (30, 15). Pure green (the drag layer's key colour) outside the
  box's rounded corners stays transparent.
- 472: Display Data's 16x16 depot picture over the same mask 110: the two
  boxes as text labels (white with dark digits) joined by the wire.
Particle View icons of Display Data (22x22):
- 473 (active): a dark label with the yellow text "1> 2.5" in a 3x5 pixel
  font over a light particle dot; 471 (inactive) the same in greys.
Cache Selective's pictures:
- 469: its 16x16 depot picture over mask 110: the depot's two boxes as two
  recorded frames (amber, each with particle dots) joined by the wire.
- 468 (active, 22x22 on grey 192): a stack of three frame cards, the front
  one white with blue particle dots and an amber band along its foot (the
  memory the frames take); 465 (inactive) the same in greys.
Cache Disk's pictures:
- 466: its 16x16 depot picture over mask 110: the depot's two boxes as two
  frame files (white pages with particle dots and a folded corner) joined
  by the wire.
- 470 (active, 22x22 on grey 192): the three frame cards of Cache Selective
  with a slate-blue disk (a cylinder seen from above) in the lower right
  instead of the memory band; 467 (inactive) the same in greys.
- 410: the Data Test's 16x16 depot picture (the two boxes and wire inside a
  diamond, the test's shape); 400 its mask.
Particle View pictures (22x22, on the Particle View's grey 192):
- 403 an active Data Operator: a framed panel holding two boxes joined by a
  wire, in blue; 401 the same inactive, in greys.
- 412 an active Data Test: the boxes and wire inside a yellow diamond.
- 409 and 411: a test's true and false outputs, a green check and a red X.
- 462 and 461: a preset operator and a preset test, the panel and the
  diamond with a small star in the upper right.
The Expose Parameters window:
- 414: the 16x16 picture of an exposable parameter in its tree (and of a
  sub-operator whose class has no depot picture): a white value field with a
  dark edge, a blue value bar and a spinner's two arrows at its right; 413
  its mask, white where the picture is transparent.
- Icon 402: the window's 32x32 icon, the two boxes joined by a wire of icon
  400 with a value field in front; its small icon is 401."""
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


def png(path, pixels):
    height, width = len(pixels), len(pixels[0])
    raw = b''.join(b'\x00' + bytes(c for p in row for c in p) for row in pixels)

    def chunk(kind, data):
        return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data) & 0xffffffff)
    data = (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 2, 0, 0, 0)) +
            chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b''))
    with open(path, 'wb') as f:
        f.write(data)


def grey(v):
    return (v, v, v)


def canvas(w, h, fill):
    return [[fill for _ in range(w)] for _ in range(h)]


def open_close_mark(dark, open_):
    """10x10: the lower-right triangle (x + y >= 9) dark, an arrow in white."""
    img = canvas(10, 10, grey(192))
    for y in range(10):
        for x in range(10):
            if x + y >= 9:
                img[y][x] = dark
    white = grey(255)
    # A small arrow inside the triangle, pointing right (closed) or left (open).
    rows = {5: (6, 8), 6: (5, 8), 7: (6, 8)}
    for y, (x0, x1) in rows.items():
        for x in range(x0, x1 + 1):
            img[y][x] = dark
    tip_right = [(8, 6), (7, 5), (7, 6), (7, 7), (6, 6), (5, 6)]
    tip_left = [(5, 6), (6, 5), (6, 6), (6, 7), (7, 6), (8, 6)]
    for x, y in (tip_left if open_ else tip_right):
        img[y][x] = white
    return img


def block_picture(frame, icon, title, paper, back):
    """28x26: three boxes stacked, each 8 rows high, with an icon and a title."""
    img = canvas(28, 26, back)
    for k in range(3):
        top = 1 + k * 8
        left, right, bottom = 2 + k, 24 + k - 1, top + 7
        for y in range(top, bottom + 1):
            for x in range(left, right + 1):
                edge = y in (top, bottom) or x in (left, right)
                img[y][x] = frame if edge else paper
        for y in range(top + 2, top + 6):
            for x in range(left + 2, left + 6):
                img[y][x] = icon
        for x in range(left + 8, right - 2):
            img[top + 4][x] = title
    for x in range(28):
        img[0][x] = grey(210)
        img[25][x] = grey(197)
    for y in range(26):
        img[y][0] = grey(210)
        img[y][27] = grey(197)
    return img


def inside_ellipse(x, y, l, t, r, b):
    cx, cy = (l + r) / 2.0, (t + b) / 2.0
    rx, ry = (r - l) / 2.0, (b - t) / 2.0
    return ((x + 0.5 - cx) / rx) ** 2 + ((y + 0.5 - cy) / ry) ** 2 <= 1.0


def padlock(closed):
    """16x12 image and mask: a gold body and a grey shackle ring."""
    img = canvas(16, 12, grey(0))
    mask = canvas(16, 12, grey(0))
    body, body_edge, steel = (214, 170, 40), (120, 90, 10), (110, 110, 120)
    for y in range(12):
        for x in range(16):
            if y >= 4 and inside_ellipse(x, y, 5, 0, 16, 12):
                img[y][x] = body
                if not inside_ellipse(x, y, 6, 1, 15, 11):
                    img[y][x] = body_edge
                mask[y][x] = grey(255)
    sl, sr = (7, 16) if closed else (0, 9)
    for y in range(12):
        for x in range(sl, sr):
            if y >= 6 and not closed:
                continue
            if y >= 4 and closed and inside_ellipse(x, y, 5, 0, 16, 12):
                continue
            ring = inside_ellipse(x, y, sl, 0, sr, 9) and not inside_ellipse(x, y, sl + 2, 2, sr - 2, 7)
            if ring:
                img[y][x] = steel
                mask[y][x] = grey(255)
    # The keyhole.
    img[7][10] = img[8][10] = body_edge
    return img, mask


def rgba_png(path, pixels, hotspot):
    height, width = len(pixels), len(pixels[0])
    raw = b''.join(b'\x00' + bytes(c for p in row for c in p) for row in pixels)

    def chunk(kind, data):
        return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data) & 0xffffffff)
    text = b'hotspot\x00' + ('%d,%d' % hotspot).encode()
    data = (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 6, 0, 0, 0)) +
            chunk(b'tEXt', text) + chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b''))
    with open(path, 'wb') as f:
        f.write(data)


def hand(closed):
    """32x32: a white hand with a black outline on transparency. Open: four
    raised fingers and a thumb; closed: the fingers folded into knuckles."""
    clear, fill = (0, 0, 0, 0), (255, 255, 255, 255)
    shape = [[False] * 32 for _ in range(32)]

    def box(x0, y0, x1, y1):
        for y in range(y0, y1):
            for x in range(x0, x1):
                shape[y][x] = True
    box(9, 14, 23, 26)       # palm
    box(10, 26, 22, 28)      # wrist edge
    if closed:
        for i in range(4):
            box(9 + 3 * i, 11, 12 + 3 * i, 14)  # knuckles
        box(6, 16, 9, 21)    # folded thumb
    else:
        for i, top in enumerate((6, 4, 5, 8)):
            box(9 + 3 * i + (1 if i else 0), top, 11 + 3 * i + (1 if i else 0), 14)  # fingers
        box(5, 15, 9, 19)    # thumb
        box(4, 12, 7, 16)
    img = [[clear] * 32 for _ in range(32)]
    for y in range(32):
        for x in range(32):
            if shape[y][x]:
                edge = any(not (0 <= x + dx < 32 and 0 <= y + dy < 32 and shape[y + dy][x + dx])
                           for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)))
                img[y][x] = (0, 0, 0, 255) if edge else fill
    return img


def toolbar_strip():
    """256x15 strip of sixteen 16x15 images and its mask (white: transparent)."""
    w, h = 16 * 16, 15
    img = canvas(w, h, grey(192))
    mask = canvas(w, h, grey(255))

    def put(i, x, y, colour):
        if 0 <= x < 16 and 0 <= y < h:
            img[y][16 * i + x] = colour
            mask[y][16 * i + x] = grey(0)

    def picture(i, dark, light, accent):
        if i == 0:   # the pan hand
            for x0, top in ((4, 3), (6, 1), (8, 2), (10, 4)):
                for y in range(top, 8):
                    put(i, x0, y, dark)
                    put(i, x0 + 1, y, light)
            for y in range(7, 13):
                for x in range(3, 13):
                    put(i, x, y, dark if x in (3, 12) or y == 12 else light)
            for y in range(7, 10):
                put(i, 2, y, dark)
        elif i == 10:  # a page with text lines
            for y in range(1, 14):
                for x in range(3, 13):
                    edge = x in (3, 12) or y in (1, 13)
                    put(i, x, y, dark if edge else light)
            for y in (4, 6, 8, 10):
                for x in range(5, 11):
                    put(i, x, y, accent)
        elif i == 12:  # a map with the view frame
            for y in range(2, 13):
                for x in range(1, 15):
                    edge = x in (1, 14) or y in (2, 12)
                    put(i, x, y, dark if edge else light)
            for x, y in ((3, 4), (4, 4), (9, 9), (10, 9), (11, 9), (4, 9), (5, 9)):
                put(i, x, y, dark)
            for y in range(5, 10):
                for x in range(6, 12):
                    if x in (6, 11) or y in (5, 9):
                        put(i, x, y, accent)
        elif i == 14:  # a numbered list
            for k, y in enumerate((2, 6, 10)):
                for yy in range(y, y + 3):
                    put(i, 2, yy, accent)
                    put(i, 3, yy, accent)
                for x in range(6, 14):
                    put(i, x, y + 1, dark)
    for i in (0, 10, 12, 14):
        picture(i, grey(0), grey(255), (40, 60, 200) if i != 12 else (220, 0, 0))
        picture(i + 1, grey(128), grey(210), grey(150))
    return img, mask


def frame_icon(size):
    """RGBA: two boxes joined by a wire, on transparency."""
    clear = (0, 0, 0, 0)
    img = [[clear] * size for _ in range(size)]
    k = size / 16.0

    def fill(x0, y0, x1, y1, colour):
        for y in range(int(y0 * k), int(y1 * k)):
            for x in range(int(x0 * k), int(x1 * k)):
                img[y][x] = colour
    black, paper, blue = (0, 0, 0, 255), (255, 255, 255, 255), (100, 149, 184, 255)
    fill(1, 1, 9, 6, black)
    fill(2, 2, 8, 5, paper)
    fill(2, 2, 4, 5, blue)
    fill(7, 10, 15, 15, black)
    fill(8, 11, 14, 14, paper)
    fill(8, 11, 10, 14, blue)
    fill(5, 6, 6, 9, black)
    fill(5, 8, 11, 9, black)
    fill(10, 8, 11, 10, black)
    return img


def divider_cursor():
    """32x32: a vertical two-headed arrow crossing two horizontal bars."""
    clear, white, black = (0, 0, 0, 0), (255, 255, 255, 255), (0, 0, 0, 255)
    shape = [[False] * 32 for _ in range(32)]
    for y in range(6, 26):
        shape[y][15] = shape[y][16] = True
    for d in range(5):
        for x in range(15 - d, 17 + d):
            shape[6 + d][x] = True
            shape[25 - d][x] = True
    for x in range(6, 26):
        shape[14][x] = shape[17][x] = True
    img = [[clear] * 32 for _ in range(32)]
    for y in range(32):
        for x in range(32):
            if shape[y][x]:
                img[y][x] = black
            elif any(0 <= x + dx < 32 and 0 <= y + dy < 32 and shape[y + dy][x + dx]
                     for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1))):
                img[y][x] = white
    return img


def outlined(shape):
    """32x32 RGBA from a set of filled pixels: white inside, black edges."""
    img = [[(0, 0, 0, 0)] * 32 for _ in range(32)]
    for y in range(32):
        for x in range(32):
            if (x, y) in shape:
                edge = any((x + dx, y + dy) not in shape for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)))
                img[y][x] = (0, 0, 0, 255) if edge else (255, 255, 255, 255)
    return img


def arrow_shape():
    """The pointer: a triangle from the tip at (0, 0) with a short tail."""
    shape = set()
    for y in range(17):
        for x in range(0, y // 2 + 2 if y < 12 else 12 - (y - 12) * 2):
            shape.add((x, y))
    for y in range(11, 20):
        for x in range(4 + (y - 11) // 3, 7 + (y - 11) // 3):
            shape.add((x, y))
    return shape


def rect_pixels(x0, y0, x1, y1):
    return {(x, y) for y in range(y0, y1) for x in range(x0, x1)}


def badge(img, pixels, colour=(0, 0, 0, 255)):
    for x, y in pixels:
        if 0 <= x < 32 and 0 <= y < 32:
            img[y][x] = colour


def plus_pixels(cx, cy, r):
    return rect_pixels(cx - r, cy - 1, cx + r + 1, cy + 2) | rect_pixels(cx - 1, cy - r, cx + 2, cy + r + 1)


def ring_pixels(cx, cy, r0, r1):
    return {(x, y) for y in range(32) for x in range(32)
            if r0 * r0 <= (x - cx) ** 2 + (y - cy) ** 2 <= r1 * r1}


def mode_cursors():
    """The cursors of the mouse modes: id -> (pixels, hot spot)."""
    cursors = {}
    white = (255, 255, 255, 255)

    def with_badge(draw):
        img = outlined(arrow_shape())
        badge(img, rect_pixels(14, 16, 31, 31), white)
        badge(img, {(x, y) for x in range(14, 31) for y in range(16, 31)
                    if x in (14, 30) or y in (16, 30)})
        draw(img)
        return img, (0, 0)

    cursors[1615] = with_badge(lambda img: badge(img, plus_pixels(22, 23, 4)))
    cursors[30982] = with_badge(lambda img: badge(img, rect_pixels(18, 22, 27, 25)))

    def dotted_plus(img):
        badge(img, {(x, y) for x in range(16, 29) for y in range(18, 29)
                    if (x in (16, 28) or y in (18, 28)) and (x + y) % 2 == 0})
        badge(img, plus_pixels(22, 23, 3))
    cursors[1614] = with_badge(dotted_plus)

    def blocks(img):
        for k in range(3):
            badge(img, {(x, y) for x in range(16 + k, 27 + k) for y in range(18 + 4 * k, 21 + 4 * k)
                        if x in (16 + k, 26 + k) or y in (18 + 4 * k, 20 + 4 * k)})
    cursors[1606] = with_badge(blocks)
    cursors[1608] = with_badge(lambda img: badge(img, ring_pixels(22, 23, 2.5, 4.5)))

    four = set()
    four |= rect_pixels(14, 4, 18, 28) | rect_pixels(4, 14, 28, 18)
    for i in range(5):
        four |= rect_pixels(16 - i - 1, 2 + i, 16 + i + 1, 3 + i) | rect_pixels(16 - i - 1, 29 - i, 16 + i + 1, 30 - i)
        four |= rect_pixels(2 + i, 16 - i - 1, 3 + i, 16 + i + 1) | rect_pixels(29 - i, 16 - i - 1, 30 - i, 16 + i + 1)
    cursors[1612] = (outlined(four), (16, 16))

    slide = ring_pixels(16, 16, 0, 5) | rect_pixels(3, 15, 29, 18)
    for i in range(4):
        slide |= rect_pixels(2 + i, 16 - i - 1, 3 + i, 16 + i + 2) | rect_pixels(29 - i, 16 - i - 1, 30 - i, 16 + i + 2)
    cursors[1607] = (outlined(slide), (16, 16))

    cross = rect_pixels(15, 6, 18, 27) | rect_pixels(6, 15, 27, 18)
    link = outlined(cross)
    badge(link, {(x, x) for x in range(0, 12) if x % 3 != 2})
    cursors[1610] = (link, (16, 16))
    done = outlined(cross | ring_pixels(16, 16, 0, 7))
    badge(done, ring_pixels(16, 16, 0, 4))
    cursors[1611] = (done, (16, 16))

    cut = rect_pixels(2, 15, 30, 18)
    for i in range(18):
        cut |= rect_pixels(7 + i, 7 + i, 10 + i, 9 + i) | rect_pixels(22 - i, 7 + i, 25 - i, 9 + i)
    cursors[1613] = (outlined(cut), (16, 16))
    return cursors


def depot_picture():
    """16x16 image and mask: two boxes joined by a wire."""
    img = canvas(16, 16, grey(255))
    mask = canvas(16, 16, grey(255))

    def put(x, y, colour):
        img[y][x] = colour
        mask[y][x] = grey(0)
    for x0, y0 in ((1, 2), (9, 9)):
        for y in range(y0, y0 + 6):
            for x in range(x0, x0 + 6):
                edge = y in (y0, y0 + 5) or x in (x0, x0 + 5)
                put(x, y, grey(40) if edge else (100, 149, 184))
    for x in range(7, 12):
        put(x, 4, grey(40))
    for y in range(4, 9):
        put(11, y, grey(40))
    return img, mask


def drop_outline():
    """102x41: the box being dropped, on the key colour."""
    key = (0, 255, 0)
    img = canvas(102, 41, key)
    for y in range(41):
        for x in range(102):
            corner = (x in (0, 101)) and (y in (0, 40))
            if corner:
                continue
            edge = x in (0, 101) or y in (0, 40)
            img[y][x] = grey(60) if edge else grey(235)
    for y in range(10, 31):
        for x in range(5, 26):
            edge = x in (5, 25) or y in (10, 30)
            img[y][x] = grey(60) if edge else (100, 149, 184)
    return img


def button_strip(draw):
    """A 64x16 strip of four 16x16 button pictures (out, in, out disabled, in
    disabled) and its mask, white where the strip is transparent. draw(img,
    mask, left, pressed, colours) paints one picture at column left."""
    img = canvas(64, 16, grey(0))
    mask = canvas(64, 16, grey(255))
    live = {'body': (214, 170, 40), 'edge': (120, 90, 10), 'steel': (90, 90, 100)}
    dead = {'body': grey(170), 'edge': grey(128), 'steel': grey(150)}
    for k, (pressed, colours) in enumerate([(False, live), (True, live), (False, dead), (True, dead)]):
        draw(img, mask, 16 * k, pressed, colours)
    return img, mask


def lock_picture(img, mask, left, locked, c):
    """The Data View lock: a padlock body in rows 7-14, its shackle closed
    over the body when locked, lifted and open to the left when not."""
    def put(x, y, colour):
        img[y][left + x] = colour
        mask[y][left + x] = grey(0)
    for y in range(7, 15):
        for x in range(3, 13):
            put(x, y, c['edge'] if y in (7, 14) or x in (3, 12) else c['body'])
    put(7, 10, c['edge'])
    put(8, 10, c['edge'])
    put(7, 11, c['edge'])
    put(8, 11, c['edge'])
    top = 1 if locked else 0
    sl, sr = (5, 10) if locked else (1, 6)
    for y in range(top, 7 + (0 if locked else -2)):
        put(sl, y, c['steel'])
        put(sr, y, c['steel'])
    for x in range(sl, sr + 1):
        put(x, top, c['steel'])


def master_picture(img, mask, left, pressed, c):
    """The activity master: two linked rings, the left one filled when the
    button is pressed (a master is set)."""
    def put(x, y, colour):
        img[y][left + x] = colour
        mask[y][left + x] = grey(0)
    for cx, filled in ((5.5, pressed), (10.5, False)):
        for y in range(16):
            for x in range(16):
                d = ((x + 0.5 - cx) ** 2 + (y + 0.5 - 8) ** 2) ** 0.5 - 0.5
                if 2.0 <= d < 4.0 and not (cx > 6 and x < 7 and 5 <= y <= 10):
                    put(x, y, c['steel'])
                elif filled and d < 2.0:
                    put(x, y, c['body'])


DIGITS = {
    '1': ['.#.', '##.', '.#.', '.#.', '###'],
    '2': ['##.', '..#', '.#.', '#..', '###'],
    '5': ['###', '#..', '##.', '..#', '##.'],
    '>': ['#..', '.#.', '..#', '.#.', '#..'],
    '.': ['...', '...', '...', '...', '.#.'],
}


def display_depot_picture():
    """16x16: the depot's two boxes as labels with digits, on mask 110."""
    img, _ = depot_picture()
    glyphs = ((2, 2, '1'), (10, 9, '2'))
    for x0, y0, ch in glyphs:
        for y in range(y0 + 1, y0 + 5):
            for x in range(x0, x0 + 4):
                img[y][x] = grey(255)
        rows = DIGITS[ch]
        for dy in range(4):
            for dx in range(3):
                if rows[dy + 1][dx] == '#':
                    img[y0 + 1 + dy][x0 + dx] = grey(20)
    return img


def display_view_icon(active):
    """22x22 Particle View icon: a label with "1>2.5" beside a particle dot."""
    back = (96, 96, 96) if active else grey(150)
    label = (40, 40, 40) if active else grey(110)
    ink = (255, 220, 60) if active else grey(200)
    dot = (120, 210, 255) if active else grey(185)
    img = canvas(22, 22, back)
    for y in range(5, 13):
        for x in range(1, 21):
            img[y][x] = label
    x = 2
    for ch in '1>2.5':
        rows = DIGITS[ch]
        for dy in range(5):
            for dx in range(3):
                if rows[dy][dx] == '#':
                    img[6 + dy][x + dx] = ink
        x += 4 if ch != '.' else 2
    for y in range(15, 20):
        for x in range(3, 8):
            if (x - 5) ** 2 + (y - 17) ** 2 <= 5:
                img[y][x] = dot
    return img


def cache_depot_picture():
    """16x16: the depot's two boxes as amber frames with particle dots."""
    img, _ = depot_picture()
    for x0, y0 in ((1, 2), (9, 9)):
        for y in range(y0 + 1, y0 + 5):
            for x in range(x0 + 1, x0 + 5):
                img[y][x] = (240, 190, 70)
        for dx, dy in ((1, 1), (3, 2), (2, 3)):
            img[y0 + dy][x0 + dx] = (40, 80, 160)
    return img


def cache_view_icon(active):
    """22x22 Particle View icon: three stacked frame cards with particles."""
    edge = grey(30) if active else grey(110)
    back_card = (200, 200, 210) if active else grey(175)
    paper = grey(255) if active else grey(215)
    dot = (40, 90, 200) if active else grey(140)
    band = (240, 170, 40) if active else grey(160)
    img = canvas(22, 22, grey(192))
    for k, (x0, y0) in enumerate(((8, 2), (5, 5), (2, 8))):
        front = k == 2
        for y in range(y0, y0 + 12):
            for x in range(x0, x0 + 12):
                on_edge = y in (y0, y0 + 11) or x in (x0, x0 + 11)
                img[y][x] = edge if on_edge else (paper if front else back_card)
    for dx, dy in ((3, 3), (7, 2), (5, 5), (8, 6), (2, 7)):
        for ex, ey in ((0, 0), (1, 0), (0, 1), (1, 1)):
            img[8 + dy + ey][2 + dx + ex] = dot
    for y in range(17, 19):
        for x in range(3, 13):
            img[y][x] = band
    return img


def cache_disk_depot_picture():
    """16x16: the depot's two boxes as frame files with particle dots."""
    img, _ = depot_picture()
    for x0, y0 in ((1, 2), (9, 9)):
        for y in range(y0 + 1, y0 + 5):
            for x in range(x0 + 1, x0 + 5):
                img[y][x] = (250, 250, 250)
        img[y0 + 1][x0 + 4] = (150, 150, 150)  # the folded corner
        for dx, dy in ((1, 2), (3, 3), (2, 4)):
            img[y0 + dy][x0 + dx] = (40, 80, 160)
    return img


def cache_disk_view_icon(active):
    """22x22 Particle View icon: frame cards over a disk."""
    img = cache_view_icon(active)
    edge = grey(30) if active else grey(110)
    top = (120, 150, 190) if active else grey(200)
    side = (70, 95, 140) if active else grey(150)
    for y in range(17, 19):  # the memory band goes
        for x in range(3, 13):
            img[y][x] = grey(255) if active else grey(215)
    cx, cy = 15, 15
    for y in range(11, 21):
        for x in range(9, 22):
            in_top = ((x - cx) / 6.0) ** 2 + ((y - cy) / 2.5) ** 2 <= 1.0
            in_side = abs(x - cx) <= 6 and cy <= y <= cy + 4
            in_bottom = ((x - cx) / 6.0) ** 2 + ((y - cy - 4) / 2.5) ** 2 <= 1.0
            if in_top:
                img[y][x] = top
            elif in_side or in_bottom:
                img[y][x] = side
    for y in range(11, 21):
        for x in range(9, 22):
            inside = img[y][x] in (top, side)
            if inside and any(not (0 <= x + dx < 22 and 0 <= y + dy < 22) or img[y + dy][x + dx] not in (top, side)
                              for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1))):
                img[y][x] = edge
    return img


def two_boxes(img, x0, y0, scale, frame, fill, wire):
    """Two small boxes joined by a wire, from (x0, y0), 8 units square."""
    def put(x, y, colour):
        if 0 <= y < len(img) and 0 <= x < len(img[0]):
            img[y][x] = colour
    for bx, by in ((0, 0), (4, 4)):
        for y in range(int(3 * scale) + 1):
            for x in range(int(3 * scale) + 1):
                edge = y in (0, int(3 * scale)) or x in (0, int(3 * scale))
                put(x0 + int(bx * scale) + x, y0 + int(by * scale) + y, frame if edge else fill)
    for x in range(int(3 * scale), int(6 * scale) + 1):
        put(x0 + x, y0 + int(1.5 * scale), wire)
    for y in range(int(1.5 * scale), int(4 * scale) + 1):
        put(x0 + int(6 * scale), y0 + y, wire)


def panel_icon(frame, paper, box, wire):
    """22x22: a framed panel with the two boxes."""
    img = canvas(22, 22, grey(192))
    for y in range(2, 20):
        for x in range(2, 20):
            img[y][x] = frame if x in (2, 19) or y in (2, 19) else paper
    two_boxes(img, 4, 4, 1.6, frame, box, wire)
    return img


def diamond_icon(edge, fill, box, wire):
    """22x22: a diamond holding the two boxes."""
    img = canvas(22, 22, grey(192))
    for y in range(22):
        for x in range(22):
            d = abs(x - 10.5) + abs(y - 10.5)
            if d <= 10.5:
                img[y][x] = edge if d > 9.0 else fill
    two_boxes(img, 6, 6, 1.2, grey(40), box, wire)
    return img


def star(img, cx, cy, colour):
    for x, y in ((0, -2), (-1, -1), (0, -1), (1, -1), (-2, 0), (-1, 0), (0, 0), (1, 0), (2, 0), (-1, 1), (1, 1),
                 (-2, 2), (2, 2)):
        img[cy + y][cx + x] = colour
    return img


def mark_icon(colour, check):
    """22x22: a round badge with a check mark or an X."""
    img = canvas(22, 22, grey(192))
    for y in range(22):
        for x in range(22):
            if (x - 10.5) ** 2 + (y - 10.5) ** 2 <= 90:
                img[y][x] = colour
    white = grey(255)
    if check:
        for i in range(4):
            for t in range(2):
                img[11 + i + t][6 + i] = white
        for i in range(7):
            for t in range(2):
                img[14 - i + t][9 + i] = white
    else:
        for i in range(9):
            for t in range(2):
                img[6 + i][6 + i + t] = white
                img[6 + i][15 - i - t] = white
    return img


def test_depot_picture():
    """16x16 image and mask: the two boxes inside a diamond."""
    img = canvas(16, 16, grey(255))
    mask = canvas(16, 16, grey(255))
    for y in range(16):
        for x in range(16):
            d = abs(x - 7.5) + abs(y - 7.5)
            if d <= 7.5:
                img[y][x] = grey(40) if d > 6.5 else (240, 200, 60)
                mask[y][x] = grey(0)
    two_boxes(img, 4, 4, 0.9, grey(40), (100, 149, 184), grey(40))
    return img, mask


def folder_picture(opened):
    """16x16 image and mask of a category folder of the preset chooser, closed or open."""
    img = canvas(16, 16, grey(255))
    mask = canvas(16, 16, grey(255))
    edge, paper, front = grey(60), (236, 200, 96), (250, 222, 130)

    def put(x, y, colour):
        img[y][x] = colour
        mask[y][x] = grey(0)
    for x in range(1, 7):
        put(x, 3, edge)
    for y in range(4, 14):
        for x in range(1, 15):
            border = y in (4, 13) or x in (1, 14)
            put(x, y, edge if border else paper)
    if opened:
        # The front leaf tilts down and to the right.
        for y in range(7, 14):
            for x in range(3 + (13 - y) // 2, 16):
                border = y in (7, 13) or x in (3 + (13 - y) // 2, 15)
                put(x, y, edge if border else front)
    return img, mask


# The preset icon choices 1 to 10 of the save dialog: depot (16x16), active
# and inactive (22x22) pictures and the 16x16 picture shown beside the radio,
# each choice in a colour of its own.
PRESET_CHOICES = [
    # (depot, active, inactive, radio picture, colour)
    (444, 443, 445, 540, (200, 60, 60)),
    (423, 422, 424, 541, (230, 140, 40)),
    (432, 431, 433, 535, (220, 200, 50)),
    (435, 434, 436, 543, (90, 170, 70)),
    (447, 446, 449, 544, (50, 160, 150)),
    (438, 437, 439, 545, (60, 110, 200)),
    (426, 425, 427, 546, (120, 80, 190)),
    (429, 428, 430, 547, (190, 80, 160)),
    (420, 451, 421, 548, (140, 100, 60)),
    (441, 440, 442, 549, (110, 110, 110)),
]


def coloured_depot(colour):
    img, _ = depot_picture()
    return [[colour if p == (100, 149, 184) else p for p in row] for row in img]


def preset_choice_pictures():
    pictures = {}
    dark = grey(30)
    for depot, active, inactive, radio, colour in PRESET_CHOICES:
        pictures[depot] = coloured_depot(colour)
        pictures[radio] = coloured_depot(colour)
        pictures[active] = panel_icon(dark, grey(250), colour, dark)
        faded = tuple((c + 205) // 2 for c in colour)
        pictures[inactive] = panel_icon(grey(110), grey(205), faded, grey(110))
    # Choice 0 beside its radio: the Data Operator's depot picture; choice 11 the Data Test's.
    pictures[534] = depot_picture()[0]
    pictures[550] = test_depot_picture()[0]
    return pictures


def parameter_picture():
    """16x16 image and mask: a value field with a spinner, as a rollout shows a parameter."""
    img = canvas(16, 16, grey(255))
    mask = canvas(16, 16, grey(255))
    edge, blue = grey(40), (100, 149, 184)

    def put(x, y, colour):
        img[y][x] = colour
        mask[y][x] = grey(0)
    for y in range(4, 12):
        for x in range(0, 16):
            border = y in (4, 11) or x in (0, 10, 15)
            put(x, y, edge if border else grey(255))
    for y in range(6, 10):
        for x in range(2, 8):
            put(x, y, blue)
    # The spinner's up and down arrows.
    for x, y in ((12, 6), (13, 6), (11, 7), (12, 7), (13, 7), (14, 7)):
        put(x, y - 0, edge)
    for x, y in ((11, 8), (12, 8), (13, 8), (14, 8), (12, 9), (13, 9)):
        put(x, y, edge)
    return img, mask


def expose_icon(size):
    """RGBA: icon 400's boxes and wire with the parameter picture's value field at the lower left."""
    img = frame_icon(size)
    field, field_mask = parameter_picture()
    top = size - 11
    for y in range(4, 12):
        for x in range(0, 11):
            if field_mask[y][x] == grey(0):
                img[top + y - 4][1 + x] = field[y][x] + (255,)
    return img


def whole_mask():
    """16x16 mask that keeps the whole picture but its corners."""
    mask = canvas(16, 16, grey(0))
    for x, y in ((0, 0), (15, 0), (0, 15), (15, 15)):
        mask[y][x] = grey(255)
    return mask


def main():
    lock, lock_mask = button_strip(lock_picture)
    png(os.path.join(HERE, 'bitmap_408.png'), lock)
    png(os.path.join(HERE, 'bitmap_407.png'), lock_mask)
    master, master_mask = button_strip(master_picture)
    png(os.path.join(HERE, 'bitmap_533.png'), master)
    png(os.path.join(HERE, 'bitmap_532.png'), master_mask)
    for cid, (pixels, hotspot) in mode_cursors().items():
        rgba_png(os.path.join(HERE, 'cursor_%d.png' % cid), pixels, hotspot)
    rgba_png(os.path.join(HERE, 'cursor_1616.png'), hand(False), (16, 18))
    rgba_png(os.path.join(HERE, 'cursor_1617.png'), hand(True), (16, 18))
    strip, strip_mask = toolbar_strip()
    png(os.path.join(HERE, 'bitmap_101.png'), strip)
    png(os.path.join(HERE, 'bitmap_103.png'), strip_mask)
    rgba_png(os.path.join(HERE, 'icon_400.png'), frame_icon(32), (16, 16))
    rgba_png(os.path.join(HERE, 'icon_401.png'), frame_icon(16), (8, 8))
    rgba_png(os.path.join(HERE, 'icon_402.png'), expose_icon(32), (16, 16))
    rgba_png(os.path.join(HERE, 'cursor_30981.png'), divider_cursor(), (16, 16))
    pictures = {
        404: open_close_mark(grey(80), False),
        405: open_close_mark(grey(80), True),
        415: open_close_mark(grey(117), True),
        416: open_close_mark(grey(117), False),
        455: block_picture(grey(0), (100, 149, 184), grey(0), grey(255), grey(210)),
        454: block_picture(grey(0), grey(195), grey(0), grey(255), grey(210)),
        456: block_picture(grey(80), grey(195), grey(80), grey(210), grey(210)),
    }
    closed, closed_mask = padlock(True)
    opened, opened_mask = padlock(False)
    pictures.update({478: closed, 480: opened, 481: closed_mask, 482: opened_mask})
    depot, depot_mask = depot_picture()
    pictures.update({402: depot, 110: depot_mask, 406: drop_outline()})
    pictures.update({472: display_depot_picture(), 473: display_view_icon(True),
                     471: display_view_icon(False)})
    pictures.update({469: cache_depot_picture(), 468: cache_view_icon(True), 465: cache_view_icon(False)})
    pictures.update({466: cache_disk_depot_picture(), 470: cache_disk_view_icon(True),
                     467: cache_disk_view_icon(False)})
    test_depot, test_depot_mask = test_depot_picture()
    pictures.update({410: test_depot, 400: test_depot_mask})
    closed_folder, closed_folder_mask = folder_picture(False)
    open_folder, open_folder_mask = folder_picture(True)
    pictures.update({458: closed_folder, 457: closed_folder_mask, 460: open_folder, 459: open_folder_mask,
                     155: whole_mask()})
    blue, dark = (100, 149, 184), grey(30)
    pictures.update({
        403: panel_icon(dark, grey(250), blue, dark),
        401: panel_icon(grey(110), grey(205), grey(160), grey(110)),
        412: diamond_icon(dark, (240, 200, 60), blue, dark),
        409: mark_icon((40, 160, 60), True),
        411: mark_icon((200, 40, 40), False),
        462: star(panel_icon(dark, grey(250), blue, dark), 17, 4, (200, 120, 0)),
        461: star(diamond_icon(dark, (240, 200, 60), blue, dark), 17, 4, (200, 120, 0)),
    })
    pictures.update(preset_choice_pictures())
    parameter, parameter_mask = parameter_picture()
    pictures.update({414: parameter, 413: parameter_mask})
    for pid, pixels in pictures.items():
        png(os.path.join(HERE, 'bitmap_%d.png' % pid), pixels)


if __name__ == '__main__':
    main()
