"""Vector art shared by the themes: glyphs on a 24-unit grid and SVG helpers.

Every glyph is drawn in one colour so that the same shape serves light and
dark themes; `glyph` places it at (x, y) with the given size in pixels.
"""

GLYPHS = {
    # a magnifier
    "search": '<circle cx="10" cy="10" r="6.2" fill="none" stroke="{c}" stroke-width="2.6"/>'
              '<path d="M14.8 14.8 L20.5 20.5" stroke="{c}" stroke-width="3.2" stroke-linecap="round"/>',
    # an address book with a person on its cover
    "book": '<rect x="5" y="2.5" width="15" height="19" rx="2.2" fill="none" stroke="{c}" stroke-width="2"/>'
            '<path d="M3 7 h3 M3 12 h3 M3 17 h3" stroke="{c}" stroke-width="1.8" stroke-linecap="round"/>'
            '<circle cx="12.5" cy="9.6" r="2.6" fill="{c}"/>'
            '<path d="M8.3 17.2 C8.8 13.8 16.2 13.8 16.7 17.2 Z" fill="{c}"/>',
    # an envelope
    "mail": '<rect x="2.5" y="5.5" width="19" height="13" rx="2.2" fill="none" stroke="{c}" stroke-width="2"/>'
            '<path d="M3.5 7 L12 13.2 L20.5 7" fill="none" stroke="{c}" stroke-width="2" stroke-linejoin="round"/>',
    "heart": '<path d="M12 20.6 C5.4 16 2.6 12.3 2.6 8.7 C2.6 5.7 4.9 3.6 7.5 3.6 C9.4 3.6 11 4.6 12 6.2 '
             'C13 4.6 14.6 3.6 16.5 3.6 C19.1 3.6 21.4 5.7 21.4 8.7 C21.4 12.3 18.6 16 12 20.6 Z" fill="{c}"/>',
    # a handset, ear piece at the top left, mouth piece at the bottom right
    "phone": '<path d="M7.2 2.8 L3.6 6.4 C3 12.6 11.4 21 17.6 20.4 L21.2 16.8 L16.6 12.6 L13.9 14.6 '
             'C12.1 13.6 10.4 11.9 9.4 10.1 L11.4 7.4 Z" fill="{c}" stroke="{c}" stroke-width="1" '
             'stroke-linejoin="round"/>',
    # a contact card being edited
    "card": '<rect x="2.5" y="4.5" width="19" height="15" rx="2.2" fill="none" stroke="{c}" stroke-width="2"/>'
            '<circle cx="8.5" cy="10.2" r="2.3" fill="{c}"/>'
            '<path d="M4.8 16.4 C5.2 13.4 11.8 13.4 12.2 16.4 Z" fill="{c}"/>'
            '<path d="M14.5 9.5 h4.5 M14.5 13 h4.5 M14.5 16.2 h3" stroke="{c}" stroke-width="1.8" '
            'stroke-linecap="round"/>',
    # a list of events with a clock
    "log": '<path d="M3 5.5 h9 M3 10.5 h7 M3 15.5 h6 M3 20 h10" stroke="{c}" stroke-width="2" '
           'stroke-linecap="round"/>'
           '<circle cx="17" cy="12.5" r="5.2" fill="none" stroke="{c}" stroke-width="2"/>'
           '<path d="M17 9.8 V12.8 L19 14" fill="none" stroke="{c}" stroke-width="1.8" stroke-linecap="round"/>',
    # four modules
    "grid": '<rect x="3" y="3" width="8" height="8" rx="2" fill="{c}"/>'
            '<rect x="13" y="3" width="8" height="8" rx="2" fill="{c}" fill-opacity="0.7"/>'
            '<rect x="3" y="13" width="8" height="8" rx="2" fill="{c}" fill-opacity="0.7"/>'
            '<rect x="13" y="13" width="8" height="8" rx="2" fill="{c}"/>',
    # a painter's palette
    "palette": '<path d="M12 2.8 C6.6 2.8 2.6 6.9 2.6 11.8 C2.6 16.9 6.6 21.2 11.4 21.2 C13 21.2 13.6 20.2 '
               '13.2 18.9 C12.7 17.4 13.6 16.2 15.2 16.2 H17.2 C19.6 16.2 21.4 14.4 21.4 11.6 '
               'C21.4 6.7 17.2 2.8 12 2.8 Z" fill="{c}"/>'
               '<circle cx="7.4" cy="11.6" r="1.7" fill="#000" fill-opacity="0.35"/>'
               '<circle cx="9.6" cy="7.2" r="1.7" fill="#000" fill-opacity="0.35"/>'
               '<circle cx="14.6" cy="7" r="1.7" fill="#000" fill-opacity="0.35"/>'
               '<circle cx="17.8" cy="10.8" r="1.7" fill="#000" fill-opacity="0.35"/>',
    # a keypad
    "keypad": "".join('<circle cx="%g" cy="%g" r="2.1" fill="{c}"/>' % (6 + 6 * (i % 3), 4.5 + 5 * (i // 3))
                      for i in range(12) if i != 9 and i != 11),
    # a person with an arrow coming in
    "import": '<circle cx="9" cy="7.5" r="3.6" fill="{c}"/>'
              '<path d="M2.6 19.5 C3.2 13.6 14.8 13.6 15.4 19.5 Z" fill="{c}"/>'
              '<path d="M19 4 V13 M15.8 10 L19 13.2 L22.2 10" fill="none" stroke="{c}" stroke-width="2.2" '
              'stroke-linecap="round" stroke-linejoin="round"/>',
    # a person
    "person": '<circle cx="12" cy="8" r="4.4" fill="{c}"/>'
              '<path d="M3.6 21 C4.4 13.6 19.6 13.6 20.4 21 Z" fill="{c}"/>',
    # a radio mast
    "mast": '<path d="M12 9 L8 21 M12 9 L16 21 M9.3 17 H14.7 M10.4 13.6 H13.6" fill="none" stroke="{c}" '
            'stroke-width="1.8" stroke-linecap="round"/>'
            '<circle cx="12" cy="7.6" r="1.9" fill="{c}"/>'
            '<path d="M7.6 3.4 C5.6 5.8 5.6 9.4 7.6 11.8 M16.4 3.4 C18.4 5.8 18.4 9.4 16.4 11.8" fill="none" '
            'stroke="{c}" stroke-width="1.8" stroke-linecap="round"/>',
    "bolt": '<path d="M13.5 2 L5 13.5 H11 L9.5 22 L19 9.8 H12.8 Z" fill="{c}" stroke-linejoin="round"/>',
}


def glyph(name, x, y, size, colour, opacity=1.0):
    scale = size / 24.0
    body = GLYPHS[name].format(c=colour)
    return '<g transform="translate(%g %g) scale(%g)" opacity="%g">%s</g>' % (x, y, scale, opacity, body)


def linear(ident, stops, x1=0, y1=0, x2=0, y2=1):
    body = "".join('<stop offset="%g" stop-color="%s" stop-opacity="%g"/>' % s for s in stops)
    return '<linearGradient id="%s" x1="%g" y1="%g" x2="%g" y2="%g">%s</linearGradient>' % (
        ident, x1, y1, x2, y2, body)


def radial(ident, cx, cy, r, colour, opacity):
    return ('<radialGradient id="%s" cx="%g" cy="%g" r="%g" gradientUnits="userSpaceOnUse">'
            '<stop offset="0" stop-color="%s" stop-opacity="%g"/>'
            '<stop offset="1" stop-color="%s" stop-opacity="0"/></radialGradient>') % (
        ident, cx, cy, r, colour, opacity, colour)


def text(x, y, content, size, colour, weight="bold", anchor="middle", family="DejaVu Sans",
         opacity=1.0, spacing=0):
    return ('<text x="%g" y="%g" font-family="%s" font-size="%g" font-weight="%s" fill="%s" '
            'fill-opacity="%g" text-anchor="%s" letter-spacing="%g">%s</text>') % (
        x, y, family, size, weight, colour, opacity, anchor, spacing, content)


def svg(width, height, body, defs=""):
    return ('<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" viewBox="0 0 %d %d">'
            '<defs>%s</defs>%s</svg>') % (width, height, width, height, defs, body)
