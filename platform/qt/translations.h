#pragma once
// Qt's own texts (file dialogs, their questions and buttons, the edits'
// context menu) and the core's messages in Japanese whatever the locale, as
// the program's windows.
class QCoreApplication;

namespace pelq::qt {

// Loads Qt's Japanese catalogue qtbase_ja from Qt's translations folder
// (Debian: qt6-translations-l10n) into the application. False when it is not
// there: Qt's texts then stay in English.
bool InstallQtTranslations(QCoreApplication& app);

// The core's messages (errors, checks, the reasons of failed reads and
// writes) in Japanese whatever the locale, from the Japanese catalogue the
// program carries in its resources (pelq::UseMessageCatalogue); call once
// the application exists, since it sets the locale. False when the
// catalogue cannot be read: they are English then.
bool UseJapaneseCoreMessages();

}  // namespace pelq::qt
