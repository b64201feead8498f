/*
 * Derives every colour of the board from its theme: window and text colours, a whole palette, and
 * inks for badges, freshness words, alerts and the sign. Badge ink is picked by contrast ratio
 * from sRGB relative luminance, and night mode maps everything onto shades of one red. styleSheet
 * turns an Ink into the QLabel sheet the views apply.
 */
#include "boardlook.h"

#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace BoardLook {

namespace {

// Night: one hue, bright for what matters, dimmer for the rest; both read on
// black above 4.5:1.
const QColor NightBright(0xff, 0x5a, 0x5a);
// Used for non-critical text, disabled text and dimmed badges at night.
const QColor NightDim(0xe0, 0x40, 0x40);
const QColor Black(0, 0, 0);
const QColor White(0xff, 0xff, 0xff);

QColor windowOf(BoardTheme theme)
{
    switch (theme) {
    case BoardTheme::Light: return QColor(0xf4, 0xf4, 0xf4);
    case BoardTheme::Dark: return QColor(0x20, 0x21, 0x24);
    case BoardTheme::Night: return Black;
    }
    // Reached only by a value outside the enum; the switch covers all three themes.
    return Black;
}

QColor textOf(BoardTheme theme)
{
    switch (theme) {
    case BoardTheme::Light: return QColor(0x1a, 0x1a, 0x1a);
    case BoardTheme::Dark: return QColor(0xe8, 0xe8, 0xe8);
    case BoardTheme::Night: return NightBright;
    }
    return Black;
}

// sRGB linearisation of one 0–255 channel: 255 gives 1; 10 gives 0.039, below the knee, so
// 0.039/12.92 ≈ 0.003.
double channel(int value)
{
    const double c = value / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double luminance(const QColor &c)
{
    // The weights sum to 1, so white is 1 and black 0.
    return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}

// A coloured badge: black or white, whichever reads better on it (white on
// yellow reads at 1.5:1).
Ink onFill(const QColor &fill, BoardTheme theme)
{
    // A tie picks black. For the yellow f2d024 the luminance is about 0.64: black reads at
    // 0.69/0.05 ≈ 13.8:1, white at 1.05/0.69 ≈ 1.5:1, so black wins.
    const QColor ink = contrast(fill, Black) >= contrast(fill, White) ? Black : White;
    // The border is a lighter grey in Dark and a darker one otherwise; the last field makes the
    // badge bold.
    return Ink{fill, ink, theme == BoardTheme::Dark ? QColor(0xb0, 0xb0, 0xb0) : QColor(0x55, 0x55, 0x55), true};
}

// At night a badge is red on black, or black on red for what stops flights.
Ink nightBadge(bool severe)
{
    // Both forms have a bright border and bold text; only fill and ink swap.
    return severe ? Ink{NightBright, Black, NightBright, true} : Ink{Black, NightBright, NightBright, true};
}

QColor dayFill(ColourState state)
{
    switch (state) {
    case ColourState::None: return QColor(0xd0, 0xd0, 0xd0);
    case ColourState::Blu: return QColor(0x1f, 0x5f, 0xd0);
    case ColourState::Wht: return QColor(0xf4, 0xf4, 0xf4);
    case ColourState::Grn: return QColor(0x1e, 0x9e, 0x3a);
    // The two yellow states share one fill.
    case ColourState::Ylo1:
    case ColourState::Ylo2: return QColor(0xf2, 0xd0, 0x24);
    case ColourState::Amb: return QColor(0xf0, 0x8a, 0x00);
    case ColourState::Red: return QColor(0xd0, 0x10, 0x10);
    }
    return QColor(0xd0, 0xd0, 0xd0);
}

} // namespace

double contrast(const QColor &a, const QColor &b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    // The +0.05 keeps the ratio finite for black: black against white gives 1.05/0.05 = 21, and
    // any colour against itself gives 1.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

BoardTheme themeFor(const QPalette &desktop, bool night)
{
    if (night)
        return BoardTheme::Night;
    // HSL lightness runs 0–255; a window of 202124 has lightness about 34, so it reads as Dark.
    return desktop.color(QPalette::Window).lightness() < 128 ? BoardTheme::Dark : BoardTheme::Light;
}

QPalette palette(BoardTheme theme)
{
    const QColor window = windowOf(theme);
    const QColor text = textOf(theme);
    // Starts from a palette Qt derives from the window colour, then overrides the Active and
    // Inactive groups; the Disabled group keeps the derived roles except the two text colours set
    // after the loop.
    QPalette p(window);
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(group, QPalette::Window, window);
        p.setColor(group, QPalette::WindowText, text);
        // Only Light gives input fields a white base; the dark themes use the window colour.
        p.setColor(group, QPalette::Base, theme == BoardTheme::Light ? White : window);
        p.setColor(group, QPalette::AlternateBase, window);
        p.setColor(group, QPalette::Text, text);
        p.setColor(group, QPalette::Button, theme == BoardTheme::Light ? QColor(0xe4, 0xe4, 0xe4)
                                            : theme == BoardTheme::Dark ? QColor(0x33, 0x35, 0x3a)
                                                                         : Black);
        p.setColor(group, QPalette::ButtonText, text);
        p.setColor(group, QPalette::ToolTipBase, window);
        p.setColor(group, QPalette::ToolTipText, text);
        p.setColor(group, QPalette::Highlight, theme == BoardTheme::Night ? NightDim : QColor(0x30, 0x60, 0xc0));
        p.setColor(group, QPalette::HighlightedText, theme == BoardTheme::Night ? Black : White);
        p.setColor(group, QPalette::Mid, theme == BoardTheme::Light ? QColor(0x90, 0x90, 0x90)
                                                                    : theme == BoardTheme::Dark ? QColor(0x70, 0x70, 0x70)
                                                                                                : QColor(0x80, 0x20, 0x20));
    }
    p.setColor(QPalette::Disabled, QPalette::WindowText, theme == BoardTheme::Night ? NightDim : QColor(0x80, 0x80, 0x80));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, theme == BoardTheme::Night ? NightDim : QColor(0x80, 0x80, 0x80));
    return p;
}

Ink plain(BoardTheme theme)
{
    // No border colour: styleSheet then borders a badge with its background.
    return Ink{windowOf(theme), textOf(theme), QColor(), false};
}

Ink stateBadge(ColourState state, BoardTheme theme)
{
    // At night the state's own colour is dropped; only whether it is critical counts.
    if (theme == BoardTheme::Night)
        return nightBadge(isCritical(state));
    if (state == ColourState::None)
        return Ink{windowOf(theme), textOf(theme), QColor(0x80, 0x80, 0x80), false};
    return onFill(dayFill(state), theme);
}

Ink categoryBadge(FlightCategory category, BoardTheme theme)
{
    // IFR and LIFR count as severe at night.
    if (theme == BoardTheme::Night)
        return nightBadge(category == FlightCategory::Ifr || category == FlightCategory::Lifr);
    switch (category) {
    case FlightCategory::None: return Ink{windowOf(theme), textOf(theme), QColor(0x80, 0x80, 0x80), false};
    case FlightCategory::Vfr: return onFill(QColor(0x1e, 0x9e, 0x3a), theme);
    case FlightCategory::Mvfr: return onFill(QColor(0x1f, 0x5f, 0xd0), theme);
    case FlightCategory::Ifr: return onFill(QColor(0xd0, 0x10, 0x10), theme);
    case FlightCategory::Lifr: return onFill(QColor(0xc0, 0x20, 0xc0), theme);
    }
    // Reached only by a value outside the enum.
    return plain(theme);
}

Ink dimmed(const Ink &bright, BoardTheme theme)
{
    const QColor window = windowOf(theme);
    // The outline is the colour the badge would be filled with; WHT's fill
    // is the window's own, so its border stands for it.
    QColor outline = bright.background;
    // Example: WHT's fill f4f4f4 on the Light window f4f4f4 has contrast 1, below 1.5, so the
    // outline becomes the 555555 border onFill gave it.
    if (!outline.isValid() || contrast(outline, window) < 1.5)
        outline = bright.border.isValid() ? bright.border : QColor(0x80, 0x80, 0x80);
    QColor ink;
    switch (theme) {
    case BoardTheme::Light: ink = QColor(0x59, 0x59, 0x59); break;
    case BoardTheme::Dark: ink = QColor(0xa8, 0xa8, 0xa8); break;
    // At night both ink and outline become the dim red, whatever the badge was.
    case BoardTheme::Night: ink = NightDim; outline = NightDim; break;
    }
    // The background is the window's, the border dashed and the text not bold, so a dimmed badge
    // is never filled.
    return Ink{window, ink, outline, false, true};
}

Ink freshness(Freshness freshness, BoardTheme theme)
{
    // None and Current keep the plain ink unchanged.
    Ink ink = plain(theme);
    switch (freshness) {
    case Freshness::None:
    case Freshness::Current:
        break;
    case Freshness::Old:
        ink.text = theme == BoardTheme::Light ? QColor(0x8a, 0x45, 0x00)
            : theme == BoardTheme::Dark       ? QColor(0xff, 0xb0, 0x60)
                                              : NightBright;
        ink.bold = true;
        break;
    case Freshness::Mute:
        ink.text = theme == BoardTheme::Light ? QColor(0xb0, 0x00, 0x00)
            : theme == BoardTheme::Dark       ? QColor(0xff, 0x80, 0x80)
                                              : NightBright;
        ink.bold = true;
        break;
    // Unpublished changes only the colour and stays regular weight.
    case Freshness::Unpublished:
        // Grey: nothing is wrong, there is nothing to read.
        ink.text = theme == BoardTheme::Light ? QColor(0x5f, 0x5f, 0x5f)
            : theme == BoardTheme::Dark       ? QColor(0xa0, 0xa0, 0xa0)
                                              : NightDim;
        break;
    }
    return ink;
}

Ink sign(BoardTheme theme)
{
    if (theme == BoardTheme::Night)
        return Ink{Black, NightBright, NightBright, false};
    // The day sign ignores Light and Dark alike.
    return Ink{QColor(255, 230, 120), QColor(128, 0, 0), QColor(0xa0, 0x80, 0x00), false};
}

Ink alert(bool critical, BoardTheme theme)
{
    Ink ink = plain(theme);
    if (critical) {
        ink.text = theme == BoardTheme::Light ? QColor(0xb0, 0x00, 0x00)
            : theme == BoardTheme::Dark       ? QColor(0xff, 0x80, 0x80)
                                              : NightBright;
        ink.bold = true;
    } else if (theme == BoardTheme::Night) {
        ink.text = NightDim;
    }
    return ink;
}

Ink forecastAge(ForecastAge age, BoardTheme theme)
{
    // An old forecast borrows the old-report ink, an expired one the mute ink.
    switch (age) {
    case ForecastAge::Current: return plain(theme);
    case ForecastAge::Old: return freshness(Freshness::Old, theme);
    case ForecastAge::Expired: return freshness(Freshness::Mute, theme);
    }
    return plain(theme);
}

QColor stateFill(ColourState state, BoardTheme theme)
{
    if (theme != BoardTheme::Night)
        return state == ColourState::None && theme == BoardTheme::Dark ? QColor(0x48, 0x48, 0x48) : dayFill(state);
    // Darker for the better states, brighter for the worse.
    const int rank = colourStateRank(state);
    // Rank 0 gets a near-black red.
    if (rank == 0)
        return QColor(0x20, 0x08, 0x08);
    // The red channel is 0x40 at Blu's rank and grows by 0x1f for each step of rank below it.
    return QColor(0x40 + (colourStateRank(ColourState::Blu) - rank) * 0x1f, 0x10, 0x10);
}

QColor visibilityLine(BoardTheme theme)
{
    switch (theme) {
    case BoardTheme::Light: return QColor(0x10, 0x40, 0xc0);
    case BoardTheme::Dark: return QColor(0x70, 0xb0, 0xff);
    case BoardTheme::Night: return NightBright;
    }
    return Black;
}

QColor ceilingLine(BoardTheme theme)
{
    switch (theme) {
    case BoardTheme::Light: return Black;
    case BoardTheme::Dark: return White;
    case BoardTheme::Night: return QColor(0xff, 0xa0, 0x80);
    }
    return Black;
}

QColor nowLine(BoardTheme theme)
{
    switch (theme) {
    case BoardTheme::Light: return QColor(0x80, 0x00, 0x60);
    case BoardTheme::Dark: return QColor(0xff, 0xb0, 0xf0);
    // Pale, yet of the night's hue: white would dazzle.
    case BoardTheme::Night: return QColor(0xff, 0xd0, 0xc0);
    }
    return Black;
}

// Its halo is the window colour, which stands out against every state fill.
QColor nowHalo(BoardTheme theme)
{
    return windowOf(theme);
}

QString styleSheet(const Ink &ink, bool badge)
{
    // The text colour is always set; badge geometry, background and border only when `badge` is
    // true.
    QString css = u"QLabel { color: %1;"_s.arg(ink.text.name());
    if (badge) {
        // A dashed border is 2px, a solid one 1px. A plain ink with badge false gives "QLabel {
        // color: #1a1a1a; }".
        css += u" background-color: %1; border: %2 %3 %4; border-radius: 3px; padding: 1px 6px;"_s.arg(
            ink.background.name(), ink.dashed ? u"2px"_s : u"1px"_s, ink.dashed ? u"dashed"_s : u"solid"_s,
            ink.border.isValid() ? ink.border.name() : ink.background.name());
    }
    if (ink.bold)
        css += u" font-weight: bold;"_s;
    return css + u" }"_s;
}

} // namespace BoardLook
