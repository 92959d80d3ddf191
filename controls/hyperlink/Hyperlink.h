#pragma once
// Hyperlink: styles the web addresses in a rich-text box, tracks the address under the mouse
// pointer and opens it with the desktop. The box and the host window are reached late, by name.
#include <QCursor>
#include <QPointer>
#include <QVariant>

#include "Ax.h"

class QLabel;

class Hyperlink : public ax::AxControl {
    Q_OBJECT
    Q_PROPERTY(QString URL READ URL)
    Q_PROPERTY(bool URLBold READ URLBold WRITE setURLBold)
    Q_PROPERTY(bool URLItalic READ URLItalic WRITE setURLItalic)
    Q_PROPERTY(short URLUnderline READ URLUnderline WRITE setURLUnderline)
    Q_PROPERTY(int URLColour READ URLColour WRITE setURLColour)

public:
    explicit Hyperlink(QWidget* parent = nullptr);

    QString URL() const { return m_url; }
    bool URLBold() const { return m_bold; }
    void setURLBold(bool v);
    bool URLItalic() const { return m_italic; }
    void setURLItalic(bool v);
    short URLUnderline() const { return m_underline != 0 ? -1 : 0; }
    void setURLUnderline(short v);
    int URLColour() const { return m_colour; }
    void setURLColour(int v);

    Q_INVOKABLE void URLFormat(QObject* rtb);
    Q_INVOKABLE void RichWordOver(QObject* frm, QObject* rch, float x, float y);
    Q_INVOKABLE QVariant URLLaunch();

    void InitProperties() override;
    void ReadProperties(const ax::PropertyBag& bag) override;
    void WriteProperties(ax::PropertyBag& bag) const override;

    // The pointing hand handed to the host window (hot spot at column 6, row 2).
    static QCursor handCursor();

signals:
    void URLChanged();

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    struct Style {
        bool bold;
        bool italic;
        short underline;
        int colour;
        bool operator==(const Style& o) const = default;
    };
    Style style() const { return {m_bold, m_italic, m_underline, m_colour}; }
    void applyURLStyle(QObject* box, int start, int length);
    void pointingHand(QObject* frm);

    QString m_url;
    bool m_bold = false;
    bool m_italic = false;
    short m_underline = -1;
    int m_colour = 0xFF0000;
    QLabel* m_label = nullptr;
    // The box formatted last and the style it got: a box that keeps a journal of its changes is
    // then restyled only where it changed.
    QPointer<QObject> m_lastBox;
    Style m_lastStyle{};
};
