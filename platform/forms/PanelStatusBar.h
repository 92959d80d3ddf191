#pragma once
// A status bar with text panels numbered from 1 (the beacon windows, the SMTP test window).
#include <QList>
#include <QStatusBar>

class QLabel;

namespace forms {

class PanelStatusBar : public QStatusBar {
    Q_OBJECT
public:
    explicit PanelStatusBar(int panels, QWidget* parent = nullptr);
    QString panelText(int panel) const;
    void setPanelText(int panel, const QString& text);

private:
    QList<QLabel*> m_panels;
};

} // namespace forms
