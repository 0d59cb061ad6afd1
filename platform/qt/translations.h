#pragma once
// Qt's own texts (file dialogs, their questions and buttons, the edits'
// context menu) in Japanese whatever the locale, as the program's windows.
class QCoreApplication;

namespace pelq::qt {

// Loads Qt's Japanese catalogue qtbase_ja from Qt's translations folder
// (Debian: qt6-translations-l10n) into the application. False when it is not
// there: Qt's texts then stay in English.
bool InstallQtTranslations(QCoreApplication& app);

}  // namespace pelq::qt
