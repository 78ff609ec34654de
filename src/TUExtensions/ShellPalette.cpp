#include "TUExtensions/ShellPalette.h"

#include "TUExtensions/Palette.h"

#include <QFile>
#include <QHash>
#include <QPainter>

// The images live in a resource file of the static core library; a linker keeps its
// registration only when something refers to it, so register it explicitly once.
static void registerShellResources()
{
    static const bool registered = [] {
        Q_INIT_RESOURCE(shell);
        return true;
    }();
    Q_UNUSED(registered);
}

namespace ShellPalette {

std::optional<QColor> named(const QString& name)
{
    return Palette::color(name);
}

QFont applicationFont()
{
    QFont f;
    f.setFamilies({QStringLiteral("Noto Sans"), QStringLiteral("Cantarell"), QStringLiteral("DejaVu Sans")});
    f.setPointSizeF(10.0);
    f.setStyleHint(QFont::SansSerif);
    return f;
}

QFont font(qreal pointSize, QFont::Weight weight)
{
    QFont f = applicationFont();
    f.setPointSizeF(pointSize);
    f.setWeight(weight);
    return f;
}

QIcon image(const QString& name)
{
    // One icon per image for the whole process. The SVG engine caches what it renders in the
    // process-wide pixmap cache under a key of its own instance, which it leaves there when it
    // goes: a fresh icon for every paint of the sidebar and every new home screen would add
    // copies of the same pictures at each sign-in until the cache is full.
    static QHash<QString, QIcon> icons;
    if (const auto known = icons.constFind(name); known != icons.cend())
        return *known;
    registerShellResources();
    const QString path = QStringLiteral(":/images/") + name + QStringLiteral(".svg");
    if (!QFile::exists(path))
        return {};
    return *icons.insert(name, QIcon(path));
}

QPixmap tinted(const QString& name, const QSize& size, const QColor& color, qreal devicePixelRatio)
{
    const QIcon icon = image(name);
    if (icon.isNull())
        return {};
    QPixmap pixmap = icon.pixmap(size, devicePixelRatio);
    QPainter painter(&pixmap);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(pixmap.rect(), color);
    return pixmap;
}

} // namespace ShellPalette
