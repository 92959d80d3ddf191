#pragma once
// The e-mail gateway's entry points for frames received over the air (the dispatcher's view).
#include "mailgw/GatewayCheck.h"
#include "mailgw/Inbox.h"
#include "mailgw/Pop3Gateway.h"
#include "mailgw/Relay.h"
