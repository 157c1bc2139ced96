// The server-message dispatcher and the connection-level client messages.
#include "protocol/RFBProtocol.h"

int RFBProtocol::ProtocolHandler() { return stream->StreamRead8(); }

bool RFBProtocol::ProcAlive(bool flag) {
    stream->StreamWriteStart();
    stream->StreamWrite8(msg::kKeepAliveAck);
    stream->StreamWrite8(flag ? 1 : 0);
    stream->StreamWriteFlush();
    return true;
}

bool RFBProtocol::ProcSetScreenUI(int a, int b) {
    stream->StreamWriteStart();
    stream->StreamWrite8(msg::kSetScreenUILang);
    stream->StreamWrite32(static_cast<unsigned int>(a));
    if (fwProtocol != 0) stream->StreamWrite32(static_cast<unsigned int>(b));
    stream->StreamWriteFlush();
    return true;
}

int RFBProtocol::ProcGetScreenUI() {
    stream->StreamWriteStart();
    stream->StreamWrite8(msg::kGetScreenUILang);
    return static_cast<int>(stream->StreamWriteFlush());
}

bool RFBProtocol::ProcQos(int a, int b, int c) {
    stream->StreamWriteStart();
    stream->StreamWrite8(msg::kQos);
    stream->StreamWrite32(static_cast<unsigned int>(a));
    stream->StreamWrite32(static_cast<unsigned int>(b));
    stream->StreamWrite32(static_cast<unsigned int>(c));
    stream->StreamWriteFlush();
    return true;
}

void RFBProtocol::SetFWProtocol(unsigned char v) { fwProtocol = v; }
