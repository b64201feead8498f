#include "desktoplook.h"

#include <QApplication>
#include <QFont>
#include <QLibraryInfo>
#include <QIcon>
#include <QLocale>
#include <QPainter>
#include <QPixmap>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QTranslator>
#include <QWidget>

namespace {

// Fusion, with the menu bar reached by a lone Alt as on other desktops.
class LookStyle : public QProxyStyle
{
public:
    LookStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override
    {
        if (hint == SH_MenuBar_AltKeyNavigation)
            return 1;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }

    // The menu bar makes its overflow button at once, and the style's own
    // icon for it is a picture read through the image plugins, which would
    // all be loaded before the first paint for it. A chevron drawn here
    // costs nothing.
    QIcon standardIcon(StandardPixmap icon, const QStyleOption *option, const QWidget *widget) const override
    {
        if (icon != SP_ToolBarHorizontalExtensionButton && icon != SP_ToolBarVerticalExtensionButton)
            return QProxyStyle::standardIcon(icon, option, widget);
        QPixmap chevron(16, 16);
        chevron.fill(Qt::transparent);
        QPainter p(&chevron);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(widget ? widget->palette().color(QPalette::ButtonText) : QColor(Qt::black), 1.5));
        if (icon == SP_ToolBarVerticalExtensionButton)
            p.setTransform(QTransform(0, 1, 1, 0, 0, 0));  // the same, turned a quarter
        for (const qreal x : {4.0, 9.0})
            p.drawPolyline(QPolygonF({QPointF(x, 4), QPointF(x + 3.5, 8), QPointF(x, 12)}));
        p.end();
        return QIcon(chevron);
    }

    // The caption follows its indicator a little closer than Fusion puts it,
    // as the layout's narrow option buttons were drawn for.
    int pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const override
    {
        if (metric == PM_RadioButtonLabelSpacing || metric == PM_CheckBoxLabelSpacing)
            return 4;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

} // namespace

namespace DesktopLook {

QFont windowFont(qreal scale)
{
    QFont font(QStringLiteral("Liberation Sans Narrow"));
    font.setPointSizeF(8 * scale);
    return font;
}

void apply(QApplication &app)
{
    QApplication::setStyle(new LookStyle);
    // The program speaks French whatever the session's language.
    auto *translator = new QTranslator(&app);
    if (translator->load(QLocale(QLocale::French, QLocale::France), QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(translator);
}

} // namespace DesktopLook
