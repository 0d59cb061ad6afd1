#include "gui_support.h"

#include <fstream>
#include <iterator>

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QTest>
#include <QTimer>

#include "main/ui/globals.h"
#include "platform/qt/qt_text.h"

namespace guitest {

using pelq::qt::MessageKind;
using pelq::qt::ShownMessage;

QString Line(MessageKind kind, const QString& text) {
    switch (kind) {
    case MessageKind::ErrorReport: return QStringLiteral("error: ") + text;
    case MessageKind::CheckMessage: return QStringLiteral("check: ") + text;
    case MessageKind::FactoryWarning: return QStringLiteral("warning: ") + text;
    }
    return text;
}

MessageLog::MessageLog()
    : previous_(pelq::qt::SetMessageHook([this](const ShownMessage& m) { shown_.push_back(m); })) {}

MessageLog::~MessageLog() {
    pelq::qt::SetMessageHook(std::move(previous_));
}

QStringList MessageLog::Lines() const {
    QStringList lines;
    for (const ShownMessage& m : shown_) lines << Line(m.kind, m.text);
    return lines;
}

Program::Program() : dir_(temp_.path().toStdString()) {
    // A fresh start: the globals as the program finds them.
    UseChars.clear();
    IniPath.clear();
    main_ = std::make_unique<TF_Main>(Ini());
    settings_ = std::make_unique<TF_Settings>();
}

Program::~Program() {
    settings_.reset();
    main_.reset();
    UseChars.clear();
    IniPath.clear();
}

bool Program::Start(const std::function<void(TF_Settings&)>& answer) {
    bool forced = false;
    TF_Settings& dialog = *settings_;
    QTimer::singleShot(0, &dialog, [&] {
        if (!dialog.isVisible()) return;
        forced = true;
        answer(dialog);
    });
    main_->show();
    QCoreApplication::processEvents();
    return forced;
}

bool Program::Start() {
    return Start([](TF_Settings& dialog) { dialog.Button2->click(); });
}

bool Program::StartWith(const pelq::PassSettings& s) {
    WriteIni(s);
    return Start();
}

void Program::WriteIni(const pelq::PassSettings& s) {
    pelq::WriteSettingsFile(Ini(), s);
}

void AnswerNextDialog(std::function<void()> answer) {
    QTimer::singleShot(0, qApp, std::move(answer));
}

void Type(QWidget* widget, const QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        const qsizetype n = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QString ch = text.mid(i, n);
        i += n - 1;
        const char16_t c = ch.front().unicode();
        int key = Qt::Key_unknown;
        if (c == u' ') key = Qt::Key_Space;
        else if (c < 0x80 && QChar(c).isLetterOrNumber()) key = QChar(c).toUpper().unicode();
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, ch);
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, ch);
        QApplication::sendEvent(widget, &release);
    }
}

void Paste(QWidget* widget, const QString& text) {
    QGuiApplication::clipboard()->setText(text);
    QTest::keySequence(widget, QKeySequence::Paste);
}

QString FromBytes(const pelq::Bytes& bytes) {
    return pelq::qt::FromCp932(bytes);
}

pelq::Bytes ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const std::filesystem::path& path, const pelq::Bytes& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

pelq::PassSettings SettingsWithPass(const pelq::Bytes& pass) {
    pelq::PassSettings s;
    s.pass = pass;
    return s;
}

}  // namespace guitest
