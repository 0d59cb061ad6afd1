/*
 * Changes what Qt tells assistive technology about chosen widgets. Both public functions register
 * one process-wide factory, mark the widget with a dynamic property, then discard an interface
 * built without that mark. On the next query the factory reads the mark and builds either a
 * read-only text interface or a plain one with the stored role. The mark has to be set before the
 * old interface is judged, because the factory and the check both read it.
 */
#include "platform/qt/accessibility.h"

#include <QAccessibleWidget>
#include <QLineEdit>

namespace pelq::qt {
namespace {

constexpr const char* kRoleProperty = "pelqAccessibleRole";
constexpr const char* kReadOnlyTextProperty = "pelqReadOnlyText";

// The text of a read-only edit, for reading, moving through and selecting.
class ReadOnlyTextAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit ReadOnlyTextAccessible(QLineEdit* edit) : QAccessibleWidget(edit, QAccessible::EditableText) {}

    // The text interface is a second base at its own address, so the cast must adjust the pointer
    // before it becomes void*; a bare this would point at the wrong subobject.
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.readOnly = true;
        s.editable = false;
        s.selectableText = true;
        return s;
    }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value) return Edit()->text();
        return QAccessibleWidget::text(t);
    }

    // The end is exclusive: three characters selected from position 2 give 2 and 5. No selection,
    // or an index other than 0, gives 0 and 0.
    void selection(int index, int* start, int* end) const override {
        *start = *end = 0;
        if (index == 0 && Edit()->hasSelectedText()) {
            *start = Edit()->selectionStart();
            *end = *start + static_cast<int>(Edit()->selectedText().size());
        }
    }
    int selectionCount() const override { return Edit()->hasSelectedText() ? 1 : 0; }
    void addSelection(int start, int end) override { setSelection(0, start, end); }
    void removeSelection(int) override { Edit()->deselect(); }
    // QLineEdit wants a length, not an end: 2 and 5 become start 2, length 3.
    void setSelection(int, int start, int end) override { Edit()->setSelection(start, end - start); }
    int cursorPosition() const override { return Edit()->cursorPosition(); }
    void setCursorPosition(int position) override { Edit()->setCursorPosition(position); }
    QString text(int start, int end) const override { return Edit()->text().mid(start, end - start); }
    int characterCount() const override { return static_cast<int>(Edit()->text().size()); }
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int* start, int* end) const override {
        *start = *end = offset;
        return {};
    }

private:
    QLineEdit* Edit() const { return static_cast<QLineEdit*>(widget()); }
};

// Returning nullptr leaves the object to Qt's other factories. The read-only mark is tested first,
// so it wins over a role set on the same edit.
QAccessibleInterface* Factory(const QString&, QObject* object) {
    if (!object || !object->isWidgetType()) return nullptr;
    auto* widget = static_cast<QWidget*>(object);
    if (object->property(kReadOnlyTextProperty).toBool()) {
        if (auto* edit = qobject_cast<QLineEdit*>(widget)) return new ReadOnlyTextAccessible(edit);
    }
    const QVariant role = object->property(kRoleProperty);
    if (role.isValid()) return new QAccessibleWidget(widget, static_cast<QAccessible::Role>(role.toInt()));
    return nullptr;
}

void InstallFactory() {
    // The comma expression gives the static a value, so the registration runs once however often
    // this is called.
    static const bool installed = (QAccessible::installFactory(Factory), true);
    (void)installed;
}

// An interface made before the property was set (Qt makes one for every
// change it reports while accessibility is on) is dropped, so that the next
// query goes through the factory.
void Renew(QWidget* widget, bool (*isOurs)(QAccessibleInterface*)) {
    // With no interface cached, this query already builds one through the factory, which then
    // passes isOurs and stays.
    if (QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
        iface && !isOurs(iface)) {
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(iface));
    }
}

}  // namespace

void SetAccessibleRole(QWidget* widget, QAccessible::Role role) {
    InstallFactory();
    widget->setProperty(kRoleProperty, static_cast<int>(role));
    // Comparing roles also drops an interface left from an earlier call with a different role.
    Renew(widget, [](QAccessibleInterface* iface) {
        return iface->role() ==
               static_cast<QAccessible::Role>(iface->object()->property(kRoleProperty).toInt());
    });
}

void ExposeAsReadOnlyText(QLineEdit* edit) {
    InstallFactory();
    edit->setProperty(kReadOnlyTextProperty, true);
    // The role cannot decide here, since Qt's own line edit interface reports EditableText too;
    // the class does.
    Renew(edit, [](QAccessibleInterface* iface) {
        return dynamic_cast<ReadOnlyTextAccessible*>(iface) != nullptr;
    });
}

}  // namespace pelq::qt
