/*
 * Loads two separate catalogues, Qt's from the library's translations folder and the core's from
 * the program's own resources, and answers false when one cannot be had.
 */
#include "platform/qt/translations.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QLibraryInfo>
#include <QTranslator>

#include "platform/i18n.h"

namespace pelq::qt {

bool InstallQtTranslations(QCoreApplication& app) {
    // The application owns the translator as its parent; only a failed load deletes it early.
    auto* translator = new QTranslator(&app);
    if (!translator->load(QStringLiteral("qtbase_ja"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

bool UseJapaneseCoreMessages() {
    UseJapaneseMessages();  // the system's own reasons in Japanese too
    QFile file(QStringLiteral(":/pelq/locale/pelqpg.mo"));
    if (!file.open(QIODevice::ReadOnly)) return false;
    // Filled by the first call that opens the file; later calls pass on the same bytes.
    static const QByteArray catalogue = file.readAll();  // for as long as the program runs
    return UseMessageCatalogue(
        std::string_view(catalogue.constData(), static_cast<std::size_t>(catalogue.size())));
}

}  // namespace pelq::qt
