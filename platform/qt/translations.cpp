#include "platform/qt/translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include <filesystem>

#include "platform/i18n.h"

namespace pelq::qt {

bool InstallQtTranslations(QCoreApplication& app) {
    auto* translator = new QTranslator(&app);
    if (!translator->load(QStringLiteral("qtbase_ja"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

bool UseJapaneseCoreMessages() {
    UseJapaneseMessages();
    std::error_code ec;
    return std::filesystem::is_regular_file(MessageCatalogueDir() / "ja" / "LC_MESSAGES" / "pelqpg.mo", ec);
}

}  // namespace pelq::qt
