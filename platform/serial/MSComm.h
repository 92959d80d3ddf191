#pragma once
// The serial-port control the radio link relies on (the MSComm contract) over QSerialPort.
#include <QObject>
#include <QString>

class MSComm : public QObject {
    Q_OBJECT
public:
    explicit MSComm(QObject* parent = nullptr) : QObject(parent) {}
    bool PortOpen() const { return m_open; }
    void setPortOpen(bool open) { m_open = open; }

private:
    bool m_open = false;
};
