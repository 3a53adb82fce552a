#!/usr/bin/env python3
"""Puts a theme's pictures together the way the shell draws them, to look at
a theme as a whole before the shell runs it:

    preview.py THEMES_FOLDER OUT_FOLDER

writes <theme>-desktop.png, <theme>-phone.png, <theme>-menu.png,
<theme>-num.png and <theme>-contact.png into OUT_FOLDER, for every theme
folder but App. The icons, the top bar's title band and the window
controls, which come from the shell and not from the theme, are sketched
in grey outlines.
"""
import os
import sys

import pngio
import raster
from art import svg, text

BUTTONS = [("eFinder", 14, 284), ("Phonebook", 52, 284), ("Messages", 166, 284), ("Heart", 202, 284)]


def load(folder, name):
    return pngio.read(os.path.join(folder, name))


def sketch(body, width, height):
    """Shell-drawn parts, keyed so that they can be pasted on."""
    return raster.keyed(svg(width, height, body), width, height, edge=(200, 200, 200))


def desktop(folder):
    screen = raster.copy(load(folder, "background.png"))
    raster.paste(screen, load(folder, "desktop.png"), 0, 0)
    for name, x, y in BUTTONS:
        raster.paste(screen, load(folder, name + "_bt.png"), x, y)
    shell = ('<rect x="30" y="3" width="115" height="16" fill="#ffffff"/>' +
             text(32, 15, "Vantor Vize2", 12, "#000000", weight="normal", anchor="start") +
             '<g fill="none" stroke="#d0d0d0" stroke-width="1.6">'
             '<path d="M108 289 L86 294 L108 299"/><path d="M132 289 L154 294 L132 299"/>'
             '<path d="M117 282 L121.5 268 L126 282"/><path d="M117 301 L121.5 315 L126 301"/>'
             '<rect x="114" y="287" width="12" height="12" rx="2"/>'
             '<path d="M158 8 h12 M158 12 h12 M158 16 h12"/>'
             '<path d="M196 18 v-4 M200 18 v-7 M204 18 v-10 M208 18 v-13"/>'
             '<path d="M224 6 l10 10 M234 6 l-10 10"/></g>')
    raster.paste(screen, sketch(shell, 240, 320), 0, 0)
    return screen


def application(folder, layers):
    screen = raster.copy(load(folder, "bkapp.png"))
    for name, x, y in layers:
        raster.paste(screen, load(folder, name), x, y)
    return screen


def phone(folder):
    screen = application(folder, [("phone_bk.png", 0, 0), ("batt_50.png", 130, 0),
                                  ("signal_75.png", 15, 1), ("sms_disable.png", 104, 50),
                                  ("phone_incoming.png", 15, 145), ("I TIM.png", 85, 140)])
    box = ('<rect x="95" y="190" width="130" height="30" fill="#ffffff"/>' +
           text(97, 210, "+391234567", 16, "#000000", anchor="start"))
    raster.paste(screen, sketch(box, 240, 240), 0, 0)
    return screen


def menu(folder):
    app = os.path.join(os.path.dirname(folder), "App")
    screen = application(folder, [("emenu.png", 0, 0)])
    raster.paste(screen, load(app, "EventLog-mini.png"), 14, 25)
    raster.paste(screen, load(app, "PluginList-mini.png"), 197, 26)
    raster.paste(screen, load(app, "Phone.png"), 40, 110)
    return screen


def contact(folder):
    screen = application(folder, [("phonebookview_bk.png", 0, 0)])
    controls = ('<g fill="#ffffff" stroke="#9a9a9a">'
                '<rect x="50" y="30" width="100" height="20"/><rect x="50" y="56" width="100" height="20"/>'
                '<rect x="0" y="80" width="240" height="100"/><rect x="0" y="185" width="70" height="20"/>'
                '<rect x="80" y="185" width="100" height="20"/></g>')
    raster.paste(screen, sketch(controls, 240, 240), 0, 0)
    return screen


def on_desktop(folder, screen):
    """An application screen in its place on the desktop, at (0, 23)."""
    whole = desktop(folder)
    raster.paste(whole, pad_key(screen), 0, 23)
    return whole


def pad_key(screen):
    # A screen is opaque; paste() keys on the top-left pixel, so give it a
    # one-pixel border of a colour it does not use.
    out = pngio.Image(screen.width, screen.height)
    out.pixels[:] = screen.pixels
    out.pixels[0:3] = bytes(raster.KEY)
    return out


def main():
    themes, target = sys.argv[1], sys.argv[2]
    os.makedirs(target, exist_ok=True)
    for theme in sorted(os.listdir(themes)):
        folder = os.path.join(themes, theme)
        if theme in ("App", "src") or not os.path.isdir(folder):
            continue
        pngio.write(os.path.join(target, theme + "-desktop.png"), desktop(folder))
        pngio.write(os.path.join(target, theme + "-phone.png"), on_desktop(folder, phone(folder)))
        pngio.write(os.path.join(target, theme + "-menu.png"), on_desktop(folder, menu(folder)))
        pngio.write(os.path.join(target, theme + "-num.png"),
                    on_desktop(folder, application(folder, [("num.png", 0, 0)])))
        pngio.write(os.path.join(target, theme + "-contact.png"), on_desktop(folder, contact(folder)))


if __name__ == "__main__":
    main()
