#!/usr/bin/env python3
"""Writes every file of the theme folders that themes.list names, and of App.

    make_themes.py [THEMES_FOLDER]     (default: the folder above this one)

Pictures are SVG drawn here and rendered with rsvg-convert; sounds are
synthesised by sounds.py. The two themes share every shape and differ in
their palettes and in a few design choices (button shape, dock, wallpaper).
"""
import os
import shutil
import sys

import pngio
import raster
import sounds
from art import glyph, linear, radial, svg, text

DEFAULT = {
    "name": "default",
    "wall_top": "#26364a", "wall_bottom": "#080c12",
    "glow_a": "#2ec4b6", "glow_b": "#7b5cff",
    "strip_top": "#1b2430", "strip_bottom": "#0c1118", "strip_line": "#2ec4b6",
    "field": "#06090d", "field_line": "#ffffff",
    "dock_top": "#1e2833", "dock_bottom": "#10161d", "dock_line": "#3b4a5c",
    "pad": "#334253", "pad_line": "#4c5f74", "ring": "#46586c", "ring_line": "#2ec4b6",
    "capsule": "#3a4a5c",
    "app_top": "#253140", "app_bottom": "#151c25",
    "card": "#2c3948", "card_line": "#3d4e62", "ink": "#e8eef5", "dim": "#55677b",
    "accent": "#2ec4b6", "accent_dark": "#15877d",
    "good": "#3ddc84", "warn": "#ffb347", "bad": "#ff5e5e",
    "key": "#34404f", "key_top": "#3d4b5c", "key_line": "#4a5b6f", "key_ink": "#f2f6fa",
    "key_sub": "#8da0b5",
    "buttons": [("#5b9bff", "#2f5fd0"), ("#34d1c2", "#138277"),
                ("#ffbb55", "#e07b1a"), ("#ff7393", "#d13659")],
    "button_round": False,
    "sound": {"root": 523.25, "timbre": "bell"},
}

BLU = {
    "name": "Blu",
    "wall_top": "#5cb8ff", "wall_bottom": "#08307e",
    "glow_a": "#ffffff", "glow_b": "#5fd1ff",
    "strip_top": "#3a92f5", "strip_bottom": "#0b4cb4", "strip_line": "#bfe3ff",
    "field": "#08357e", "field_line": "#bfe3ff",
    "dock_top": "#ffffff", "dock_bottom": "#dcecfc", "dock_line": "#ffffff",
    "pad": "#1f6fd6", "pad_line": "#0d4fb0", "ring": "#4b97f2", "ring_line": "#ffffff",
    "capsule": "#5fa3f5", "panel_line": "#7fbcf5",
    "app_top": "#f4f9ff", "app_bottom": "#cfe3fa",
    "card": "#ffffff", "card_line": "#a8cbf2", "ink": "#0d3f8f", "dim": "#c3d5ea",
    "accent": "#1a73e8", "accent_dark": "#0b4cb4",
    "good": "#1fae5b", "warn": "#f39c12", "bad": "#e5484d",
    "key": "#ffffff", "key_top": "#ffffff", "key_line": "#9cc3ee", "key_ink": "#0d3f8f",
    "key_sub": "#5f86b8",
    "buttons": [("#5cb4ff", "#0b5fd6")] * 4,
    "button_round": True,
    "sound": {"root": 587.33, "timbre": "marimba"},
}

# The four desktop buttons: module name, hit rectangle (inclusive) and glyph.
BUTTONS = [("eFinder", (14, 284, 40, 310), "search"),
           ("Phonebook", (52, 284, 79, 310), "book"),
           ("Messages", (166, 284, 188, 310), "mail"),
           ("Heart", (202, 284, 226, 310), "heart")]

# Every application screen the shell ships, by object name: glyph and colours
# of its preview.
APPLICATIONS = [("Phone", "phone", "#3ddc84", "#1c9a54"),
                ("Phonebook", "book", "#34d1c2", "#138277"),
                ("PhonebookView", "card", "#5b9bff", "#2f5fd0"),
                ("EventLog", "log", "#ffbb55", "#e07b1a"),
                ("PluginList", "grid", "#a27bff", "#6a3fd6"),
                ("ThemeManager", "palette", "#ff7393", "#d13659"),
                ("eNum", "keypad", "#56c8f8", "#1f8fc4"),
                ("POutlookImport", "import", "#f7c948", "#c98f0a"),
                ("Messages", "mail", "#ffa64d", "#e0651a")]

# The simulated phone reports "I TIM" unless told otherwise; the other two
# are the names its tests and the link demo switch to.
OPERATORS = ["I TIM", "I WIND", "Vantor Net"]

APP_W, APP_H = 240, 240
DESK_W, DESK_H = 240, 320


def hex_rgb(colour):
    return tuple(int(colour[i:i + 2], 16) for i in (1, 3, 5))


# ------------------------------------------------------------ desktop
def top_strip(p):
    """The strip the top bar draws in: its title band (x 30 to 145), heart
    (154), signal (194) and close button (220) sit on it."""
    defs = linear("strip", [(0, p["strip_top"], 1), (1, p["strip_bottom"], 1)])
    body = ('<rect width="240" height="23" fill="url(#strip)"/>'
            '<rect width="240" height="11" fill="#ffffff" fill-opacity="%g"/>'
            '<rect y="22" width="240" height="1" fill="%s" fill-opacity="0.7"/>'
            '<rect x="27.5" y="1.5" width="120" height="20" rx="4" fill="%s" fill-opacity="0.55" '
            'stroke="%s" stroke-opacity="0.25"/>'
            '<circle cx="14" cy="11.5" r="8" fill="%s"/>'
            '<path d="M10 7.5 L14 16 L18 7.5" fill="none" stroke="#ffffff" stroke-width="2.2" '
            'stroke-linecap="round" stroke-linejoin="round"/>'
            '<rect x="150.5" y="2.5" width="88" height="18" rx="9" fill="%s" fill-opacity="0.8"/>'
            ) % (0.14 if p["button_round"] else 0.03, p["strip_line"], p["field"],
                 p["field_line"], p["accent"], p["capsule"])
    return defs, body


def wallpaper(p):
    defs = (linear("wall", [(0, p["wall_top"], 1), (1, p["wall_bottom"], 1)], 0, 0, 0.3, 1) +
            radial("glowA", 190, 80, 170, p["glow_a"], 0.42) +
            radial("glowB", 20, 250, 150, p["glow_b"], 0.38))
    body = ('<rect width="240" height="320" fill="url(#wall)"/>'
            '<rect width="240" height="320" fill="url(#glowA)"/>'
            '<rect width="240" height="320" fill="url(#glowB)"/>')
    if p["button_round"]:
        # rolling waves and rising bubbles
        for i, (y, o) in enumerate([(196, 0.13), (222, 0.10), (244, 0.08)]):
            body += ('<path d="M-10 %g C40 %g 80 %g 130 %g C180 %g 210 %g 250 %g V330 H-10 Z" '
                     'fill="#ffffff" fill-opacity="%g"/>') % (
                y, y - 28 + 6 * i, y + 26, y, y - 24, y + 18 - 4 * i, y - 6, o)
        for cx, cy, r in [(30, 70, 9), (54, 104, 5), (205, 132, 7), (180, 60, 4), (120, 90, 3),
                          (84, 48, 6), (214, 196, 4)]:
            body += ('<circle cx="%d" cy="%d" r="%d" fill="#ffffff" fill-opacity="0.18" '
                     'stroke="#ffffff" stroke-opacity="0.45"/>') % (cx, cy, r)
    else:
        # fine concentric arcs from the upper right and a diagonal sheen
        body += '<g fill="none" stroke="#ffffff" stroke-width="1">'
        for i, r in enumerate(range(40, 300, 26)):
            body += '<circle cx="210" cy="40" r="%d" stroke-opacity="%g"/>' % (r, 0.10 - i * 0.008)
        body += '</g>'
        body += ('<path d="M-20 260 L260 80 L260 120 L-20 300 Z" fill="#ffffff" fill-opacity="0.03"/>'
                 '<path d="M-20 300 L260 120 L260 130 L-20 310 Z" fill="%s" fill-opacity="0.10"/>'
                 ) % p["accent"]
    return defs, body


def background(p):
    wall_defs, wall = wallpaper(p)
    strip_defs, strip = top_strip(p)
    return raster.opaque(svg(DESK_W, DESK_H, wall + strip, wall_defs + strip_defs), DESK_W, DESK_H)


def dock(p):
    """The bottom dock: a panel behind the four buttons and a pad behind the
    five navigation icons, the menu button in its middle at (112, 285)."""
    defs = (linear("dock", [(0, p["dock_top"], 0.96 if p["button_round"] else 1),
                             (1, p["dock_bottom"], 0.96 if p["button_round"] else 1)]) +
            linear("pad", [(0, p["pad"], 1), (1, p["pad_line"], 1)]))
    if p["button_round"]:
        panel = ('<rect x="3" y="264" width="234" height="70" rx="16" fill="url(#dock)" '
                 'stroke="%s" stroke-width="1.5"/>') % p["panel_line"]
    else:
        panel = ('<rect x="0" y="263" width="240" height="57" fill="url(#dock)"/>'
                 '<rect x="0" y="263" width="240" height="1" fill="%s"/>'
                 '<rect x="0" y="264" width="240" height="1" fill="#ffffff" fill-opacity="0.06"/>'
                 ) % p["dock_line"]
    pad = ('<rect x="80.5" y="265.5" width="79" height="52" rx="22" fill="url(#pad)" '
           'stroke="%s"/>'
           '<circle cx="120" cy="293" r="13" fill="%s" stroke="%s" stroke-width="1.6"/>'
           ) % (p["pad_line"], p["ring"], p["ring_line"])
    return defs, panel + pad


def overlay(p, under):
    """desktop.png: the dock and the name of the shell on the wallpaper."""
    dock_defs, dock_body = dock(p)
    brand_colour = "#ffffff"
    shadow = "#041a44" if p["button_round"] else "#000000"
    brand = (text(121, 151.5, "Vantor", 34, shadow, weight="300", opacity=0.35, spacing=3) +
             text(120, 150, "Vantor", 34, brand_colour, weight="300", opacity=0.95, spacing=3) +
             '<rect x="92" y="162" width="56" height="2" rx="1" fill="%s"/>' % (
                 "#ffffff" if p["button_round"] else p["accent"]) +
             text(120, 182, "Vize2", 12, brand_colour, weight="normal", opacity=0.7, spacing=6))
    return raster.keyed(svg(DESK_W, DESK_H, brand + dock_body, dock_defs), DESK_W, DESK_H, under)


def button(p, index, under):
    name, (left, top, right, bottom), shape = BUTTONS[index]
    width, height = right - left + 1, bottom - top + 1
    light, dark = p["buttons"][index]
    defs = linear("tile", [(0, light, 1), (1, dark, 1)])
    radius = min(width, height) / 2.0 - 0.5 if p["button_round"] else 7
    body = ('<rect x="0.5" y="0.5" width="%g" height="%g" rx="%g" fill="url(#tile)" '
            'stroke="%s" stroke-opacity="0.6"/>') % (width - 1, height - 1, radius, dark)
    if p["button_round"]:
        body += ('<ellipse cx="%g" cy="%g" rx="%g" ry="%g" fill="#ffffff" fill-opacity="0.35"/>'
                 ) % (width / 2.0, height * 0.3, width * 0.36, height * 0.2)
    else:
        body += ('<rect x="1.5" y="1.5" width="%g" height="%g" rx="%g" fill="#ffffff" '
                 'fill-opacity="0.18"/>') % (width - 3, height / 2.0 - 1, radius - 1)
    size = 17 if width >= 25 else 15
    body += glyph(shape, (width - size) / 2.0, (height - size) / 2.0, size, "#ffffff")
    return name + "_bt.png", raster.keyed(svg(width, height, body, defs), width, height, under,
                                          left, top)


def topmenu(p):
    defs, body = top_strip(p)
    return raster.opaque(svg(240, 23, body, defs), 240, 23)


def command(p):
    defs, body = dock(p)
    return raster.opaque(svg(240, 57, '<g transform="translate(0 -263)">%s</g>' % body, defs),
                         240, 57, hex_rgb(p["wall_bottom"]))


# ------------------------------------------------------------ application screens
def bkapp(p):
    defs = (linear("app", [(0, p["app_top"], 1), (1, p["app_bottom"], 1)]) +
            radial("appGlow", 200, 20, 160, p["accent"], 0.10))
    body = '<rect width="240" height="240" fill="url(#app)"/><rect width="240" height="240" fill="url(#appGlow)"/>'
    dots = "".join('<circle cx="%d" cy="%d" r="0.8"/>' % (x, y)
                   for y in range(8, 240, 16) for x in range(8 + (y // 16 % 2) * 8, 240, 16))
    body += '<g fill="%s" fill-opacity="0.10">%s</g>' % (p["ink"], dots)
    return raster.opaque(svg(APP_W, APP_H, body, defs), APP_W, APP_H)


def card(x, y, w, h, p, radius=10):
    return ('<rect x="%g" y="%g" width="%g" height="%g" rx="%g" fill="%s" stroke="%s" '
            'stroke-width="1.2"/>') % (x + 0.5, y + 0.5, w - 1, h - 1, radius, p["card"], p["card_line"])


def phone_bk(p, under):
    """The phone screen's frame: cards behind signal, battery, call state and
    operator, a badge behind the SMS picture and a frame round the white
    broadcast box (95, 190)-(225, 220)."""
    body = (card(10, 4, 70, 131, p) + card(130, 4, 102, 131, p) + card(10, 142, 70, 88, p) +
            card(85, 142, 147, 88, p) +
            '<circle cx="115" cy="58" r="13.5" fill="%s" stroke="%s" stroke-width="1.2"/>' % (
                p["card"], p["card_line"]) +
            '<rect x="92.5" y="187.5" width="135" height="35" rx="5" fill="#ffffff" stroke="%s" '
            'stroke-width="1.4"/>' % p["accent"])
    return raster.keyed(svg(APP_W, APP_H, body), APP_W, APP_H, under)


def signal(p, lit, under):
    """60 x 129 at (15, 1): a mast and four rising bars, `lit` of them on."""
    w, h = 60, 129
    colour = p["good"] if lit >= 3 else p["accent"] if lit >= 1 else p["dim"]
    body = glyph("mast", 16, 14, 28, p["ink"] if lit else p["dim"])
    for i in range(4):
        bh = 18 + 16 * i
        x = 7 + 12 * i
        on = i < lit
        body += '<rect x="%d" y="%d" width="9" height="%d" rx="2.5" fill="%s"/>' % (
            x, 116 - bh, bh, colour if on else p["dim"])
    if lit == 0:
        body += ('<path d="M38 14 L46 22 M46 14 L38 22" stroke="%s" stroke-width="2.6" '
                 'stroke-linecap="round"/>') % p["bad"]
    return raster.keyed(svg(w, h, body), w, h, under, 15, 1)


def battery(p, level, charging, under):
    """110 x 130 at (130, 0): an upright battery filled to `level` percent."""
    w, h = 110, 130
    bx, by, bw, bh = 36, 22, 38, 92
    colour = p["good"] if level >= 60 else p["warn"] if level >= 25 else p["bad"]
    inner = bh - 8
    fill = int(round(inner * min(level, 100) / 100.0))
    if level > 0 and fill < 6:
        fill = 6
    body = ('<rect x="%d" y="%d" width="16" height="7" rx="2" fill="%s"/>' % (bx + 11, by - 6, p["ink"]) +
            '<rect x="%g" y="%g" width="%d" height="%d" rx="7" fill="none" stroke="%s" stroke-width="3"/>'
            % (bx + 0.5, by + 0.5, bw - 1, bh - 1, p["bad"] if level == 0 else p["ink"]))
    if fill:
        body += '<rect x="%d" y="%d" width="%d" height="%d" rx="4" fill="%s"/>' % (
            bx + 4, by + 4 + inner - fill, bw - 8, fill, colour)
    if charging:
        body += glyph("bolt", bx + 5, by + 28, 28, "#ffffff")
    elif level > 100:
        body += ('<path d="M%d %d h12 M%d %d v12" stroke="#ffffff" stroke-width="3.2" '
                 'stroke-linecap="round"/>') % (bx + 13, by + 46, bx + 19, by + 40)
    return raster.keyed(svg(w, h, body), w, h, under, 130, 0)


def sms(p, enabled, under):
    """22 x 16 at (104, 50)."""
    w, h = 22, 16
    if enabled:
        body = ('<rect x="1" y="1" width="20" height="14" rx="2.5" fill="%s"/>'
                '<path d="M2.5 2.8 L11 9 L19.5 2.8" fill="none" stroke="#ffffff" stroke-width="1.8" '
                'stroke-linejoin="round"/>') % p["accent"]
    else:
        body = ('<rect x="1.5" y="1.5" width="19" height="13" rx="2.5" fill="none" stroke="%s" '
                'stroke-width="1.6"/>'
                '<path d="M2.8 3.2 L11 9 L19.2 3.2" fill="none" stroke="%s" stroke-width="1.6" '
                'stroke-linejoin="round"/>') % (p["dim"], p["dim"])
    return raster.keyed(svg(w, h, body), w, h, under, 104, 50)


def call_state(p, incoming, under):
    """65 x 75 at (15, 145): a handset, ringing or at rest."""
    w, h = 65, 75
    if incoming:
        body = ('<circle cx="32.5" cy="40" r="22" fill="%s"/>' % p["good"] +
                glyph("phone", 17.5, 25, 30, "#ffffff") +
                '<path d="M45 14 C51 17 54 22 55 28 M42 20 C46 22 48 25 49 29" fill="none" '
                'stroke="%s" stroke-width="2.4" stroke-linecap="round"/>' % p["good"])
    else:
        body = ('<circle cx="32.5" cy="40" r="22" fill="none" stroke="%s" stroke-width="2"/>' % p["dim"] +
                glyph("phone", 17.5, 25, 30, p["ink"], 0.85))
    return raster.keyed(svg(w, h, body), w, h, under, 15, 145)


def operator_logo(p, name, under):
    """145 x 48 at (85, 140), above the broadcast box."""
    w, h = 145, 48
    if name == "operator":
        # no operator known yet: a mast and a dotted line
        body = (glyph("mast", 10, 10, 28, p["dim"]) +
                "".join('<circle cx="%d" cy="24" r="2.6" fill="%s"/>' % (62 + 16 * i, p["dim"])
                        for i in range(5)))
    else:
        defs = linear("op", [(0, p["accent"], 1), (1, p["accent_dark"], 1)])
        body = ('<defs>%s</defs><rect x="8.5" y="7.5" width="128" height="34" rx="17" fill="url(#op)"/>'
                % defs + glyph("mast", 16, 12, 24, "#ffffff") +
                text(87, 31, name, min(19.0, 92.0 / (0.8 * len(name))), "#ffffff", spacing=1))
    return raster.keyed(svg(w, h, body), w, h, under, 85, 140)


def phonebookview_bk(p, under):
    """The contact form's frame: an avatar left of the name fields (50, 30)
    and (50, 56), a header band, and a bar behind the two bottom buttons at
    (50, 205) and (85, 205)."""
    defs = linear("head", [(0, p["accent"], 1), (1, p["accent_dark"], 1)])
    body = ('<rect x="0" y="0" width="240" height="24" fill="url(#head)"/>'
            '<rect x="0" y="24" width="240" height="1" fill="#000000" fill-opacity="0.15"/>' +
            glyph("card", 210, 2, 20, "#ffffff") +
            card(2, 27, 236, 52, p, 8) +
            '<circle cx="26" cy="53" r="19" fill="%s"/>' % p["accent"] +
            glyph("person", 14, 40, 24, "#ffffff") +
            '<rect x="0" y="181" width="240" height="24" fill="%s" fill-opacity="0.6"/>' % p["card"] +
            '<rect x="0" y="205" width="240" height="35" fill="url(#bar)"/>'
            '<rect x="0" y="205" width="240" height="1.5" fill="%s"/>' % p["accent"])
    defs += linear("bar", [(0, p["dock_top"], 1), (1, p["dock_bottom"], 1)])
    return raster.keyed(svg(APP_W, APP_H, body, defs), APP_W, APP_H, under)


KEYS = [("1", ""), ("2", "ABC"), ("3", "DEF"), ("4", "GHI"), ("5", "JKL"), ("6", "MNO"),
        ("7", "PQRS"), ("8", "TUV"), ("9", "WXYZ"), ("*", ""), ("0", "+"), ("#", "")]
# The names the key table gives the keys of KEYS, in the same order.
KEY_NAMES = ["1", "2", "3", "4", "5", "6", "7", "8", "9", "star", "0", "hash"]

# The keypad's places on its 240 x 240 screen, as (left, top, right, bottom)
# with right and bottom outside: the number's field, the key that deletes
# the last digit beside it, three columns of four rows of keys, the call key
# across the bottom.
PAD_DISPLAY = (28, 6, 166, 40)
PAD_DELETE = (172, 6, 212, 40)
PAD_CALL = (28, 200, 212, 235)


def pad_key(i):
    x = 28 + 64 * (i % 3)
    y = 46 + 38 * (i // 3)
    return (x, y, x + 56, y + 34)


def numpad(p, under):
    """A phone keypad: the number's field with its delete key, the twelve
    keys, and the green call key."""
    defs = (linear("keyface", [(0, p["key_top"], 1), (1, p["key"], 1)]) +
            linear("callface", [(0, p["good"], 1), (1, p["good"], 0.8)]))
    l, t, r, b = PAD_DISPLAY
    body = ('<rect x="%g" y="%g" width="%g" height="%g" rx="9" fill="%s" stroke="%s" '
            'stroke-width="1.2"/>' % (l + 0.5, t + 0.5, r - l - 1, b - t - 1, p["card"], p["accent"]))
    l, t, r, b = PAD_DELETE
    body += ('<rect x="%g" y="%g" width="%g" height="%g" rx="9" fill="url(#keyface)" stroke="%s" '
             'stroke-width="1.2"/>' % (l + 0.5, t + 0.5, r - l - 1, b - t - 1, p["key_line"]))
    cx, cy = (l + r) / 2, (t + b) / 2
    body += ('<path d="M%g %g L%g %g L%g %g L%g %g L%g %g Z" fill="none" stroke="%s" stroke-width="1.8" '
             'stroke-linejoin="round"/>' % (cx - 12, cy, cx - 5, cy - 7, cx + 11, cy - 7, cx + 11, cy + 7,
                                            cx - 5, cy + 7, p["key_ink"]) +
             '<path d="M%g %g L%g %g M%g %g L%g %g" stroke="%s" stroke-width="1.8" stroke-linecap="round"/>'
             % (cx - 1, cy - 3.5, cx + 6, cy + 3.5, cx + 6, cy - 3.5, cx - 1, cy + 3.5, p["key_ink"]))
    for i, (digit, letters) in enumerate(KEYS):
        x, y, _, _ = pad_key(i)
        body += ('<rect x="%g" y="%g" width="55" height="33" rx="10" fill="url(#keyface)" '
                 'stroke="%s" stroke-width="1.2"/>') % (x + 0.5, y + 0.5, p["key_line"])
        if letters:
            body += text(x + 28, y + 19, digit, 17, p["key_ink"])
            body += text(x + 28, y + 29, letters, 7.5, p["key_sub"], spacing=1)
        else:
            body += text(x + 28, y + 23, digit, 19, p["key_ink"])
    l, t, r, b = PAD_CALL
    body += ('<rect x="%g" y="%g" width="%g" height="%g" rx="12" fill="url(#callface)" stroke="%s" '
             'stroke-width="1.2"/>' % (l + 0.5, t + 0.5, r - l - 1, b - t - 1, p["key_line"]) +
             glyph("phone", (l + r) / 2 - 11, (t + b) / 2 - 11, 22, "#ffffff"))
    return raster.keyed(svg(APP_W, APP_H, body, defs), APP_W, APP_H, under)


def numpad_keys(p):
    """num.keys: where the keys of num.png lie, one "name left top right
    bottom" a line, and the colour of the number's digits."""
    lines = ["# The keys of num.png: name, then left top right bottom (right and bottom",
             "# outside), in the pad's own pixels. ink is the colour of the number shown."]
    lines.append("display %d %d %d %d" % PAD_DISPLAY)
    lines.append("delete %d %d %d %d" % PAD_DELETE)
    for i, name in enumerate(KEY_NAMES):
        lines.append("%s %d %d %d %d" % ((name,) + pad_key(i)))
    lines.append("call %d %d %d %d" % PAD_CALL)
    lines.append("ink %s" % p["key_ink"])
    return "\n".join(lines) + "\n"


def emenu(p, under):
    """The application menu's frame: wells for the previous (14, 25) and next
    (197, 26) small previews, a stage for the large one at (40, 110), and
    arrows on the two halves that step through the applications."""
    body = (card(9, 20, 40, 50, p, 8) + card(192, 21, 40, 50, p, 8) +
            '<rect x="30.5" y="100.5" width="169" height="109" rx="14" fill="%s" fill-opacity="0.55" '
            'stroke="%s" stroke-width="1.5"/>' % (p["card"], p["accent"]) +
            "".join('<circle cx="%d" cy="46" r="%g" fill="%s"/>' % (
                96 + 16 * i, 4 if i == 2 else 3, p["accent"] if i == 2 else p["dim"]) for i in range(5)) +
            '<path d="M20 142 L10 155 L20 168" fill="none" stroke="%s" stroke-width="4" '
            'stroke-linecap="round" stroke-linejoin="round"/>' % p["accent"] +
            '<path d="M220 142 L230 155 L220 168" fill="none" stroke="%s" stroke-width="4" '
            'stroke-linecap="round" stroke-linejoin="round"/>' % p["accent"])
    return raster.keyed(svg(APP_W, APP_H, body), APP_W, APP_H, under)


# ------------------------------------------------------------ App folder
EDGE = "#4a5868"


def preview(name, shape, light, dark):
    """<name>.png, 150 x 90 at (40, 110) in the menu: the application's
    tile and name. The App folder serves every theme, so the soft corners
    are blended against the card's own edge colour."""
    w, h = 150, 90
    defs = linear("band", [(0, light, 1), (1, dark, 1)])
    body = ('<clipPath id="c"><rect x="1" y="1" width="148" height="88" rx="11"/></clipPath>'
            '<rect x="0.75" y="0.75" width="148.5" height="88.5" rx="11.5" fill="%s"/>'
            '<g clip-path="url(#c)"><rect width="150" height="90" fill="#ffffff"/>'
            '<rect width="150" height="62" fill="url(#band)"/>'
            '<rect width="150" height="31" fill="#ffffff" fill-opacity="0.12"/></g>' % EDGE +
            glyph(shape, 55, 11, 40, "#ffffff") +
            text(75, 80, name, 12, "#23303d"))
    return raster.keyed(svg(w, h, body, defs), w, h, edge=hex_rgb(EDGE))


def mini(shape, light, dark):
    """<name>-mini.png, 30 x 40, in the wells at (14, 25) and (197, 26)."""
    w, h = 30, 40
    defs = linear("band", [(0, light, 1), (1, dark, 1)])
    body = ('<rect x="0.5" y="0.5" width="29" height="39" rx="7" fill="url(#band)" stroke="%s"/>'
            '<rect x="2" y="2" width="26" height="17" rx="6" fill="#ffffff" fill-opacity="0.14"/>'
            % EDGE + glyph(shape, 5, 10, 20, "#ffffff"))
    return raster.keyed(svg(w, h, body, defs), w, h, edge=hex_rgb(EDGE))


# ------------------------------------------------------------ folders
def write_theme(folder, p):
    os.makedirs(folder, exist_ok=True)

    def save(name, image):
        pngio.write(os.path.join(folder, name), image)

    wall = background(p)
    save("background.png", wall)
    over = overlay(p, wall)
    save("desktop.png", over)
    desk = raster.copy(wall)
    raster.paste(desk, over, 0, 0)
    for i in range(len(BUTTONS)):
        name, image = button(p, i, desk)
        save(name, image)
    save("topmenu.png", topmenu(p))
    save("command.png", command(p))

    app = bkapp(p)
    save("bkapp.png", app)
    save("emenu.png", emenu(p, app))
    save("num.png", numpad(p, app))
    with open(os.path.join(folder, "num.keys"), "w", encoding="utf-8") as f:
        f.write(numpad_keys(p))
    save("phonebookview_bk.png", phonebookview_bk(p, app))

    frame = phone_bk(p, app)
    save("phone_bk.png", frame)
    screen = raster.copy(app)
    raster.paste(screen, frame, 0, 0)
    for level, lit in (("0", 0), ("10", 1), ("50", 2), ("75", 3), ("100", 4)):
        save("signal_%s.png" % level, signal(p, lit, screen))
    for level in (0, 10, 50, 100, 150):
        save("batt_%d.png" % level, battery(p, level, False, screen))
    save("batt_200.png", battery(p, 100, True, screen))
    save("sms_disable.png", sms(p, False, screen))
    save("sms_enable.png", sms(p, True, screen))
    save("phone_normal.png", call_state(p, False, screen))
    save("phone_incoming.png", call_state(p, True, screen))
    for name in OPERATORS + ["operator"]:
        save(name + ".png", operator_logo(p, name, screen))

    sounds.write_all(folder, **p["sound"])


def write_app_folder(folder):
    os.makedirs(folder, exist_ok=True)
    for name, shape, light, dark in APPLICATIONS:
        pngio.write(os.path.join(folder, name + ".png"), preview(name, shape, light, dark))
        pngio.write(os.path.join(folder, name + "-mini.png"), mini(shape, light, dark))


# The palette of each theme, by folder name.
PALETTES = {p["name"]: p for p in (DEFAULT, BLU)}


def listed_themes(themes):
    """The folder names of themes.list, in its order."""
    with open(os.path.join(themes, "themes.list"), encoding="utf-8") as f:
        names = [line.strip() for line in f if line.strip() and not line.startswith("#")]
    unknown = [name for name in names if name not in PALETTES]
    if unknown:
        sys.exit("themes.list names themes without a palette here: " + ", ".join(unknown))
    return names


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    themes = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(here)
    for name in listed_themes(themes) + ["App"]:
        shutil.rmtree(os.path.join(themes, name), ignore_errors=True)
    for name in listed_themes(themes):
        write_theme(os.path.join(themes, name), PALETTES[name])
    write_app_folder(os.path.join(themes, "App"))


if __name__ == "__main__":
    main()
