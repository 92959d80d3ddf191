#include "RadioLink.h"

#include "core/ui/Form1.h"
#include "serial/MSComm.h"

namespace core {

RadioLink::RadioLink(QObject* parent)
    : QObject(parent)
    , m_port(new MSComm(this))
{
    setObjectName(QStringLiteral("RadioLink"));
    m_port->setObjectName(QStringLiteral("MSComm1"));
}

bool RadioLink::isOpen() const
{
    return m_port->PortOpen();
}

void RadioLink::send(const QString& text)
{
    if (!m_port->PortOpen())
        return;
    m_port->Output(text);
    strtimesent = QDateTime::currentDateTime();
}

void RadioLink::sendRemembered(const QString& text)
{
    strDataToBeSent = text;
    send(text);
}

void RadioLink::write(const QString& text)
{
    m_port->Output(text);
}

RadioLink& radio()
{
    return *forms::get<Form1>().link;
}

} // namespace core
