#include "platform/qt/app_identity.h"

#include <QFile>
#include <QGuiApplication>
#include <QImageReader>

namespace pelq::qt {

QString DesktopEntryId() { return QStringLiteral(PELQ_APP_ID); }

QIcon ApplicationIcon() {
    QIcon icon;
    // The scalable drawing first: an icon begun with it is rendered at any
    // size, the pictures below taking over at their own sizes.
    const QString svg = QStringLiteral(":/pelq/icons/scalable/pelqpg.svg");
    if (QImageReader::supportedImageFormats().contains("svg") && QFile::exists(svg)) icon.addFile(svg);
    for (const int size : {16, 24, 32, 48, 64, 128, 256}) {
        const QString png = QStringLiteral(":/pelq/icons/%1x%1/pelqpg.png").arg(size);
        if (QFile::exists(png)) icon.addFile(png, QSize(size, size));
    }
    // A build without rsvg-convert has the hand-drawn picture alone.
    if (icon.availableSizes().isEmpty()) icon.addFile(QStringLiteral(":/pelq/icon.xpm"));
    return icon;
}

void SetApplicationIdentity() {
    QGuiApplication::setApplicationName(DesktopEntryId());
    QGuiApplication::setDesktopFileName(DesktopEntryId());
    QGuiApplication::setWindowIcon(ApplicationIcon());
}

}  // namespace pelq::qt
