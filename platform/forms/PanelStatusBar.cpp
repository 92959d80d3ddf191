/*
 * Builds a row of equally stretched labels in a status bar and reads or writes their text by a
 * number starting at 1.
 */
#include "PanelStatusBar.h"

#include <QLabel>

namespace forms {

PanelStatusBar::PanelStatusBar(int panels, QWidget* parent)
    : QStatusBar(parent)
{
    setSizeGripEnabled(false);
    for (int i = 0; i < panels; ++i) {
        auto* label = new QLabel(this);
        label->setTextFormat(Qt::PlainText);
        label->setObjectName(QStringLiteral("Panel%1").arg(i + 1));
        label->setFrameShape(QFrame::StyledPanel);
        label->setFrameShadow(QFrame::Sunken);
        addWidget(label, 1);
        m_panels.append(label);
    }
}

QString PanelStatusBar::panelText(int panel) const
{
    // value() yields a null pointer outside the list, so panel 0 (index -1) or one too high reads
    // as empty text.
    return m_panels.value(panel - 1) ? m_panels.at(panel - 1)->text() : QString();
}

void PanelStatusBar::setPanelText(int panel, const QString& text)
{
    if (QLabel* label = m_panels.value(panel - 1))
        label->setText(text);
}

} // namespace forms
