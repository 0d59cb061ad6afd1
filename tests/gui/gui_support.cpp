/*
 * Drives the main and settings windows the way a user would and records the messages they raise,
 * so that tests can compare them as plain text. Program builds both windows over one settings
 * file, and its Start functions show the main window and answer the settings dialog if that
 * appears. The control structs look child widgets up by object name, and Type, Paste and
 * AnswerNextDialog feed them input. A MessageLog takes over the process-wide message hook while it
 * lives.
 */
#include "gui_support.h"

#include <fstream>
#include <iterator>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTest>
#include <QTimer>

#include "platform/qt/qt_text.h"

namespace guitest {

using pelq::qt::MessageKind;
using pelq::qt::ShownMessage;

// A kind outside the four cases yields the bare text, without a prefix.
QString Line(MessageKind kind, const QString& text) {
    switch (kind) {
    case MessageKind::ErrorReport: return QStringLiteral("error: ") + text;
    case MessageKind::CheckMessage: return QStringLiteral("check: ") + text;
    case MessageKind::FactoryWarning: return QStringLiteral("warning: ") + text;
    case MessageKind::Question: return QStringLiteral("question: ") + text;
    }
    return text;
}

// Built through Line, so it can be compared whole with an entry of MessageLog::Lines.
QString DamagedFileReport(const std::filesystem::path& ini) {
    return Line(
        MessageKind::ErrorReport,
        QString::fromStdString(ini.string()) +
            QStringLiteral(
                " を読み込めません。パスフレーズの値（pass）が壊れています。"
                "保存しておいた pass.ini のコピーを戻すか、設定画面でパスフレーズを設定し直してください。\n"
                "Uneven size in DecodeToStream."));
}

// The hook captures `this`, so the log has to stay at its address until the destructor puts the
// earlier hook back.
MessageLog::MessageLog()
    : previous_(pelq::qt::SetMessageHook([this](const ShownMessage& m) { shown_.push_back(m); })) {}

MessageLog::~MessageLog() {
    pelq::qt::SetAnswerHook(std::move(previousAnswers_));
    pelq::qt::SetMessageHook(std::move(previous_));
}

void MessageLog::AnswerWith(const QString& button) {
    // The button text is captured by value because the hook outlives this call. Its answer is the
    // button's index: with buttons "A" and "B", asking for "B" returns 1.
    previousAnswers_ = pelq::qt::SetAnswerHook([button](const ShownMessage&, const QStringList& buttons) {
        const qsizetype i = buttons.indexOf(button);
        if (i < 0) qFatal("the question has no button %s", qPrintable(button));
        return static_cast<int>(i);
    });
}

QStringList MessageLog::Lines() const {
    QStringList lines;
    for (const ShownMessage& m : shown_) lines << Line(m.kind, m.text);
    return lines;
}

namespace {

// findChild searches the whole child tree and matches both class and name, so a control of another
// class counts as missing. qFatal ends the run there, which is why callers never test for null.
template <class T>
T* Find(const QObject& window, const char* name) {
    T* found = window.findChild<T*>(QString::fromLatin1(name));
    if (!found)
        qFatal("%s has no %s named %s", qPrintable(window.objectName()), T::staticMetaObject.className(),
               name);
    return found;
}

}  // namespace

// The pointers are borrowed from the window and dangle once it is destroyed.
MainControls::MainControls(TF_Main& w)
    : E_ID(Find<pelq::qt::Cp932LineEdit>(w, "E_ID")),
      E_PassWord(Find<QLineEdit>(w, "E_PassWord")),
      Memo1(Find<QPlainTextEdit>(w, "Memo1")),
      StringGrid1(Find<GridView>(w, "StringGrid1")),
      B_Settings(Find<QPushButton>(w, "B_Settings")),
      B_LoadFile(Find<QPushButton>(w, "B_LoadFile")),
      B_SaveFile(Find<QPushButton>(w, "B_SaveFile")),
      OpenDialog1(Find<QFileDialog>(w, "OpenDialog1")),
      SaveDialog1(Find<QFileDialog>(w, "SaveDialog1")),
      N_ClipBoard(Find<QAction>(w, "N_ClipBoard")),
      N_SelectAll(Find<QAction>(w, "N_SelectAll")) {}

SettingsControls::SettingsControls(TF_Settings& d)
    : E_Pass(Find<pelq::qt::Cp932LineEdit>(d, "E_Pass")),
      UpDown1(Find<pelq::qt::UpDown>(d, "UpDown1")),
      StaticText1(Find<QLabel>(d, "StaticText1")),
      Label1(Find<QLabel>(d, "Label1")),
      RR_1(Find<QRadioButton>(d, "RR_1")),
      RR_2(Find<QRadioButton>(d, "RR_2")),
      RR_3(Find<QRadioButton>(d, "RR_3")),
      R_1_original(Find<QRadioButton>(d, "R_1_original")),
      R_2_select(Find<QRadioButton>(d, "R_2_select")),
      R_3_order(Find<QRadioButton>(d, "R_3_order")),
      C_1_kigou(Find<QCheckBox>(d, "C_1_kigou")),
      C_2_alpha_s(Find<QCheckBox>(d, "C_2_alpha_s")),
      C_2_alpha_l(Find<QCheckBox>(d, "C_2_alpha_l")),
      C_2_num(Find<QCheckBox>(d, "C_2_num")),
      C_2_kigou(Find<QCheckBox>(d, "C_2_kigou")),
      E_3(Find<pelq::qt::Cp932LineEdit>(d, "E_3")),
      Button1(Find<QPushButton>(d, "Button1")),
      Button2(Find<QPushButton>(d, "Button2")),
      StatusBar1(Find<QStatusBar>(d, "StatusBar1")) {}

TF_Settings* ShownSettingsDialog() {
    // Top-level widgets include hidden ones, hence the visibility test.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<TF_Settings*>(w); dialog && dialog->isVisible()) return dialog;
    }
    return nullptr;
}

Program::Program(const std::filesystem::path& ini) : dir_(temp_.path().toStdString()), ini_(ini) {
    // The settings window comes first because the main window is constructed with a reference to
    // it; the destructor goes in reverse.
    settings_ = std::make_unique<TF_Settings>(Ini());
    main_ = std::make_unique<TF_Main>(*settings_);
}

Program::~Program() {
    main_.reset();
    settings_.reset();
}

bool Program::Start(const std::function<void(TF_Settings&)>& answer) {
    bool forced = false;
    TF_Settings& dialog = *settings_;
    // Queued before show(), so it also fires inside a nested event loop if showing the window
    // starts one. It captures locals by reference and must therefore run before Start returns;
    // processEvents gives it that chance.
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
    return Start([](TF_Settings& dialog) { Controls(dialog).Button2->click(); });
}

bool Program::StartWith(const pelq::PassSettings& s) {
    WriteIni(s);
    return Start();
}

void Program::WriteIni(const pelq::PassSettings& s) { pelq::WriteSettingsFile(Ini(), s); }

// Call this before the action that opens the dialog, since a modal dialog blocks its caller.
void AnswerNextDialog(std::function<void()> answer) { QTimer::singleShot(0, qApp, std::move(answer)); }

void Type(QWidget* widget, const QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A surrogate pair goes out as one key press. For "a" plus a pair, i=1 gives n=2, and i
        // then moves to 3, the end.
        const qsizetype n = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QString ch = text.mid(i, n);
        i += n - 1;
        const char16_t c = ch.front().unicode();
        // Other characters travel only in the event's text. 'a' and 'A' both send key 0x41 and
        // differ only in that text.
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

QString FromBytes(const pelq::Bytes& bytes) { return pelq::qt::FromCp932(bytes); }

// A file that cannot be opened reads as empty.
pelq::Bytes ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const std::filesystem::path& path, const pelq::Bytes& bytes) {
    // The temporary stream closes at the end of the statement, so the bytes are written out before
    // the function returns.
    std::ofstream(path, std::ios::binary) << bytes;
}

pelq::PassSettings SettingsWithPass(const pelq::Bytes& pass) {
    pelq::PassSettings s;
    s.pass = pass;
    return s;
}

}  // namespace guitest
