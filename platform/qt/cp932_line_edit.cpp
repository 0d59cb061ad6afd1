#include "platform/qt/cp932_line_edit.h"

#include <algorithm>
#include <limits>

#include <QValidator>

#include "platform/qt/qt_text.h"

namespace pelq::qt {

// Every edit of a QLineEdit ends at its cursor: typing, pasting and dropping
// replace the text between the first changed character and the cursor. The
// limiter finds that inserted piece by comparing with the text before the
// edit and keeps the longest front part of it that can be entered: each
// character must have a CP932 form and the whole must stay within the limit.
// So a typed character that does not fit is refused, and pasted text is cut
// at a character boundary.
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
        const std::size_t restBytes =
            ToCp932Lossy(input.left(start) + input.mid(end)).size();
        const std::size_t limit = edit_.maxBytes_ <= 0 ? std::numeric_limits<std::size_t>::max()
                                                       : static_cast<std::size_t>(edit_.maxBytes_);
        std::size_t budget = restBytes >= limit ? 0 : limit - restBytes;
        qsizetype keep = 0;
        while (keep < inserted.size()) {
            const qsizetype n =
                inserted[keep].isHighSurrogate() && keep + 1 < inserted.size() ? 2 : 1;
            const std::optional<Bytes> bytes = ToCp932(inserted.mid(keep, n).toString());
            if (!bytes || bytes->empty() || bytes->size() > budget) break;
            budget -= bytes->size();
            keep += n;
        }
        if (keep == inserted.size()) return Acceptable;
        if (keep == 0) return Invalid;  // the edit is undone as a whole
        input.remove(start + keep, inserted.size() - keep);
        pos = static_cast<int>(start + keep);
        return Acceptable;
    }

private:
    bool Fits(const QString& text) const {
        const std::optional<Bytes> bytes = ToCp932(text);
        return bytes && (edit_.maxBytes_ <= 0 || bytes->size() <= static_cast<std::size_t>(edit_.maxBytes_));
    }

    Cp932LineEdit& edit_;
};

Cp932LineEdit::Cp932LineEdit(QWidget* parent) : QLineEdit(parent) {
    setAttribute(Qt::WA_InputMethodEnabled, false);
    setValidator(new Limiter(*this));
    connect(this, &QLineEdit::textChanged, this, [this](const QString& text) { before_ = text; });
}

void Cp932LineEdit::SetMaxBytes(int maxBytes) {
    maxBytes_ = maxBytes;
}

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

QVariant Cp932LineEdit::inputMethodQuery(Qt::InputMethodQuery query) const {
    // QLineEdit turns its input method back on whenever its echo mode or
    // read-only state changes; answering here keeps it off.
    if (query == Qt::ImEnabled) return false;
    return QLineEdit::inputMethodQuery(query);
}

}  // namespace pelq::qt
