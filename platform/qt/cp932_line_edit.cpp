#include "platform/qt/cp932_line_edit.h"

#include <algorithm>
#include <limits>

#include <QKeyEvent>
#include <QStringList>
#include <QTimer>
#include <QValidator>

#include "platform/qt/guard.h"
#include "platform/qt/messages.h"
#include "platform/qt/qt_text.h"

namespace pelq::qt {

// Every edit of a QLineEdit ends at its cursor: typing, pasting, dropping and
// input-method commits replace the text between the first changed character
// and the cursor. The limiter finds that inserted piece by comparing with the
// text before the edit and decides what of it is entered:
// - a single-line edit takes one line: the piece ends before its first CR,
//   LF or NUL, and the rest is dropped (a copied cell or terminal line ends
//   with CR LF);
// - a piece holding a character without a CP932 form is refused as a whole,
//   and the user is told which characters: dropping them silently would
//   enter another ID or key than the one pasted;
// - what is left is cut at a character boundary to the byte limit.
// A piece that was cut is entered in place of the whole.
class Cp932LineEdit::Limiter : public QValidator {
public:
    explicit Limiter(Cp932LineEdit& edit) : QValidator(&edit), edit_(edit) {}

    State validate(QString& input, int& pos) const override {
        if (edit_.setting_) return Acceptable;
        const QString& before = edit_.before_;
        const qsizetype end = std::clamp<qsizetype>(pos, 0, input.size());
        const qsizetype tail = input.size() - end;
        if (tail > before.size() || QStringView(input).right(tail) != QStringView(before).right(tail)) {
            return Fits(input) ? Acceptable : Invalid;  // not an edit at the cursor
        }
        qsizetype start = 0;
        const qsizetype startLimit = std::min(end, before.size() - tail);
        while (start < startLimit && input[start] == before[start]) ++start;

        const QStringView inserted = QStringView(input).mid(start, end - start);
        if (inserted.isEmpty()) return Acceptable;  // characters were only removed
        qsizetype lineEnd = 0;
        while (lineEnd < inserted.size() && !IsLineEnd(inserted[lineEnd])) ++lineEnd;
        const QStringView line = inserted.left(lineEnd);

        const QString refused = WithoutCp932Form(line);
        if (!refused.isEmpty()) {
            edit_.Refuse(refused);
            return Invalid;  // the edit is undone as a whole
        }
        if (!edit_.controlMessage_.isEmpty() && HasControl(line)) {
            edit_.Report(edit_.controlMessage_);
            return Invalid;
        }
        const std::size_t restBytes = ToCp932Lossy(input.left(start) + input.mid(end)).size();
        const std::size_t limit = edit_.maxBytes_ <= 0 ? std::numeric_limits<std::size_t>::max()
                                                       : static_cast<std::size_t>(edit_.maxBytes_);
        std::size_t budget = restBytes >= limit ? 0 : limit - restBytes;
        qsizetype keep = 0;
        while (keep < line.size()) {
            const qsizetype n = CharLength(line, keep);
            const std::size_t bytes = ToCp932Lossy(line.mid(keep, n).toString()).size();
            if (bytes > budget) break;
            budget -= bytes;
            keep += n;
        }
        if (keep == inserted.size()) return Acceptable;
        // Qt undoes the edit as a whole; the part that may be entered comes
        // back as an edit of its own, which undo then takes back as any
        // paste. (Changing `input` here would clear the undo history.)
        if (keep > 0) edit_.Reinsert(input.left(start + keep) + input.mid(end));
        return Invalid;
    }

private:
    bool Fits(const QString& text) const {
        const std::optional<Bytes> bytes = ToCp932(text);
        return bytes && (edit_.maxBytes_ <= 0 || bytes->size() <= static_cast<std::size_t>(edit_.maxBytes_));
    }

    static bool IsLineEnd(QChar c) {
        return c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QChar(u'\0');
    }

    static bool HasControl(QStringView text) {
        return std::any_of(text.begin(), text.end(),
                           [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7F; });
    }

    static qsizetype CharLength(QStringView text, qsizetype i) {
        return text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
    }

    // The characters of `text` that have no CP932 form, each once.
    static QString WithoutCp932Form(QStringView text) {
        QStringList found;
        for (qsizetype i = 0; i < text.size();) {
            const qsizetype n = CharLength(text, i);
            const QString ch = text.mid(i, n).toString();
            const std::optional<Bytes> bytes = ToCp932(ch);
            if ((!bytes || bytes->empty()) && !found.contains(ch)) found << ch;
            i += n;
        }
        return found.join(QString());
    }

    Cp932LineEdit& edit_;
};

Cp932LineEdit::Cp932LineEdit(QWidget* parent) : QLineEdit(parent) {
    setAttribute(Qt::WA_InputMethodEnabled, false);
    setValidator(new Limiter(*this));
    connect(this, &QLineEdit::textChanged, this, [this](const QString& text) { before_ = text; });
}

void Cp932LineEdit::SetMaxBytes(int maxBytes) { maxBytes_ = maxBytes; }

void Cp932LineEdit::RefuseControlCharacters(const QString& message) { controlMessage_ = message; }

Bytes Cp932LineEdit::GetBytes() const {
    const QString current = text();
    if (current == setText_) return setBytes_;
    return ToCp932Lossy(current);
}

void Cp932LineEdit::SetBytes(const Bytes& bytes) {
    setBytes_ = bytes;
    setText_ = FromCp932(bytes);
    setting_ = true;
    setText(setText_);
    setting_ = false;
    before_ = text();
}

void Cp932LineEdit::Reinsert(const QString& result) {
    pending_ = Pending{result, before_};
    // Outside an event of its own (an item of the context menu pastes
    // directly), once the current edit is over.
    if (eventDepth_ == 0) QTimer::singleShot(0, this, [this] { InsertPending(); });
}

void Cp932LineEdit::InsertPending() {
    if (!pending_) return;
    const Pending pending = std::move(*pending_);
    pending_.reset();
    // Only where Qt did undo the edit that was cut. Undoing it brought back
    // the selection or cursor it replaced; the piece that turns the text into
    // the result goes there.
    const QString current = text();
    if (current != pending.before) return;
    const qsizetype from = hasSelectedText() ? selectionStart() : cursorPosition();
    const qsizetype tail = current.size() - from - selectedText().size();
    const QString& result = pending.result;
    if (result.size() < from + tail || !result.startsWith(QStringView(current).left(from)) ||
        !result.endsWith(QStringView(current).right(tail))) {
        return;
    }
    insert(result.mid(from, result.size() - from - tail));
}

bool Cp932LineEdit::event(QEvent* event) {
    ++eventDepth_;
    const bool handled = QLineEdit::event(event);
    if (--eventDepth_ == 0) InsertPending();
    return handled;
}

void Cp932LineEdit::Refuse(const QString& characters) { Report(RefusedInputMessage(characters)); }

void Cp932LineEdit::Report(const QString& message) {
    // Shown once the edit is over: the validator runs in the middle of it.
    QTimer::singleShot(0, this, [message] { Guard([&] { ShowCheckMessage(message); }); });
}

QString Cp932LineEdit::RefusedInputMessage(const QString& characters) {
    QString listed;
    for (qsizetype i = 0, shown = 0; i < characters.size() && shown < 8; ++shown) {
        const qsizetype n = characters[i].isHighSurrogate() && i + 1 < characters.size() ? 2 : 1;
        listed += QStringLiteral("「%1」").arg(characters.mid(i, n));
        i += n;
    }
    return QStringLiteral(
               "使えない文字%1が含まれているため、入力できません。"
               "この欄には Shift_JIS（CP932）で表せる文字だけを入力できます。")
        .arg(listed);
}

// Alt with a key is a command (an accelerator of the window, or nothing),
// never text: without this the edit would insert the letter whenever the
// window has no accelerator for it.
void Cp932LineEdit::keyPressEvent(QKeyEvent* event) {
    if ((event->modifiers() & Qt::AltModifier) && !event->text().isEmpty()) {
        event->ignore();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

QVariant Cp932LineEdit::inputMethodQuery(Qt::InputMethodQuery query) const {
    // QLineEdit turns its input method back on whenever its echo mode or
    // read-only state changes; answering here keeps it off.
    if (query == Qt::ImEnabled) return false;
    return QLineEdit::inputMethodQuery(query);
}

}  // namespace pelq::qt
