#include "Accessible.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QLabel>

namespace forms {

QString fieldName(const QString& caption)
{
    QString name;
    name.reserve(caption.size());
    for (qsizetype i = 0; i < caption.size(); ++i) {
        const QChar c = caption.at(i);
        if (c == QLatin1Char('&')) {
            if (i + 1 < caption.size() && caption.at(i + 1) == QLatin1Char('&'))
                name += caption.at(++i);
            continue;
        }
        if (c == QLatin1Char(':') && (i + 1 == caption.size() || caption.at(i + 1).isSpace()))
            continue;
        name += c;
    }
    return name.simplified();
}

void nameAfter(QWidget* field, const QString& caption)
{
    field->setAccessibleName(fieldName(caption));
}

QLabel* caption(const QString& text, QWidget* field, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setBuddy(field);
    nameAfter(field, text);
    return label;
}

namespace {

// Marks of the widgets that announceTabStrip turned into a tab strip and its tabs.
constexpr const char* TabListMark = "forms_pageTabList";
constexpr const char* TabMark = "forms_pageTab";

// A button of a tab strip, as a page tab reads: its caption, selected while it is checked.
class PageTab : public QAccessibleWidget {
public:
    explicit PageTab(QAbstractButton* button)
        : QAccessibleWidget(button, QAccessible::PageTab)
    {
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
            return fieldName(button()->text());
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.selectable = true;
        s.selected = button()->isChecked();
        return s;
    }

    QStringList actionNames() const override
    {
        return QStringList{pressAction()} + QAccessibleWidget::actionNames();
    }

    void doAction(const QString& action) override
    {
        if (action == pressAction())
            button()->click();
        else
            QAccessibleWidget::doAction(action);
    }

private:
    QAbstractButton* button() const { return static_cast<QAbstractButton*>(widget()); }
};

QAccessibleInterface* tabStripFactory(const QString&, QObject* object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    if (object->property(TabMark).toBool())
        if (auto* b = qobject_cast<QAbstractButton*>(object))
            return new PageTab(b);
    if (object->property(TabListMark).toBool())
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::PageTabList);
    return nullptr;
}

// Drops the interface Qt made for a widget before it was marked (a widget's first change of caption
// or state makes one), so that the next query makes it anew, by the marks.
void forgetInterface(QObject* object)
{
    if (QAccessibleInterface* made = QAccessible::queryAccessibleInterface(object))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

} // namespace

void announceTabStrip(QWidget* strip, const QList<QAbstractButton*>& tabs)
{
    static const bool installed = [] {
        QAccessible::installFactory(tabStripFactory);
        return true;
    }();
    Q_UNUSED(installed);
    strip->setProperty(TabListMark, true);
    forgetInterface(strip);
    for (QAbstractButton* tab : tabs) {
        tab->setProperty(TabMark, true);
        forgetInterface(tab);
        // A newly selected tab is announced, as a tab bar announces its current tab.
        QObject::connect(tab, &QAbstractButton::toggled, tab, [tab](bool on) {
            if (on && QAccessible::isActive()) {
                QAccessibleEvent selected(tab, QAccessible::Selection);
                QAccessible::updateAccessibility(&selected);
            }
        });
    }
}

} // namespace forms
