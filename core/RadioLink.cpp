#include "RadioLink.h"

#include <QCoreApplication>
#include <QPointer>

#include "serial/MSComm.h"

namespace core {

RadioLink::RadioLink(QObject* parent)
    : QObject(parent)
    , m_port(new MSComm(this))
{
    setObjectName(QStringLiteral("RadioLink"));
    m_port->setObjectName(QStringLiteral("MSComm1"));
    connect(m_port, &MSComm::OutputWritten, this, [this](quint64 ticket) { finished(ticket, true); });
    connect(m_port, &MSComm::OutputDropped, this, [this](quint64 ticket) { finished(ticket, false); });
}

RadioLink::~RadioLink()
{
    // The port goes with the link and says nothing more: every send still waited for is dropped.
    while (!m_done.empty())
        finished(m_done.begin()->first, false);
}

quint64 RadioLink::track(quint64 ticket, Done done)
{
    if (ticket && done)
        m_done.emplace(ticket, std::move(done));
    return ticket;
}

void RadioLink::finished(quint64 ticket, bool written)
{
    const auto it = m_done.find(ticket);
    if (it == m_done.end())
        return;
    const Done done = std::move(it->second);
    m_done.erase(it);
    done(written);
}

bool RadioLink::isOpen() const
{
    return m_port->PortOpen();
}

quint64 RadioLink::send(const QString& text, Done done)
{
    if (!m_port->PortOpen())
        return 0;
    const quint64 ticket = m_port->Output(text);
    strtimesent = QDateTime::currentDateTime();
    return track(ticket, std::move(done));
}

quint64 RadioLink::sendRemembered(const QString& text)
{
    strDataToBeSent = text;
    return send(text);
}

quint64 RadioLink::write(const QString& text, Done done)
{
    return track(m_port->Output(text), std::move(done));
}

namespace {

QPointer<RadioLink>& theLink()
{
    static QPointer<RadioLink> link;
    return link;
}

} // namespace

RadioLink& radio()
{
    QPointer<RadioLink>& link = theLink();
    if (!link)
        link = new RadioLink(QCoreApplication::instance());
    return *link;
}

void resetRadio()
{
    delete theLink().data();
}

} // namespace core
