#pragma once
// A single-line edit whose text is a CP932 byte string: what the user types,
// pastes or drops is one line (it ends before a line break or NUL), limited by
// CP932 bytes, and a character that CP932 cannot represent cannot be entered:
// an insertion holding one is refused and a check message names it. Alt with
// a key never inserts text. The input method stays off, as the program's
// edits take IDs and keys letter by letter.
#include <optional>

#include <QLineEdit>

#include "platform/cp932.h"

namespace pelq::qt {

class Cp932LineEdit : public QLineEdit {
    Q_OBJECT

public:
    explicit Cp932LineEdit(QWidget* parent = nullptr);

    // Most bytes the user can enter; 0: no limit. Text set by SetBytes is
    // not cut: the limit binds only what the user enters.
    void SetMaxBytes(int maxBytes);
    // From now on an insertion holding a control character (TAB and the
    // like; a line break ends the line first) is refused as a whole, and
    // `message` is shown as a check message. Text set by SetBytes is kept.
    void RefuseControlCharacters(const QString& message);

    // The text as CP932. While the text is the one last given to SetBytes,
    // exactly those bytes, also where they do not decode or decode to a
    // character with two CP932 forms.
    Bytes GetBytes() const;
    void SetBytes(const Bytes& bytes);

    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

    // The check message for an insertion refused for `characters`.
    static QString RefusedInputMessage(const QString& characters);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // An insertion that was cut, entered again once Qt has undone the whole.
    struct Pending {
        QString result;  // the text with the cut insertion
        QString before;  // the text before the insertion
    };

    void Reinsert(const QString& result);
    void InsertPending();
    void Refuse(const QString& characters);
    void Report(const QString& message);

    class Limiter;
    friend class Limiter;

    int maxBytes_ = 0;
    QString controlMessage_;  // empty: control characters are taken
    QString before_;          // the text as it stood before the edit being validated
    bool setting_ = false;
    Bytes setBytes_;  // the bytes behind setText_
    QString setText_;
    std::optional<Pending> pending_;
    int eventDepth_ = 0;
};

}  // namespace pelq::qt
