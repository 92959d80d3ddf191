"""SMTP server for the mail tests, on 127.0.0.1 at a free port, which it prints on its first line.

Usage: smtp_server.py <folder> <user> <password>

Logging in with AUTH PLAIN or LOGIN as the one account is required before MAIL. Every accepted
message is written to <folder>/<n>.eml (the bytes as received) with its envelope in <n>.env
(the sender on the first line, one recipient per line after it). Recipients whose local part is
"refused" get 550. The server ends when its standard input closes.
"""
import asyncio
import logging
import os
import sys
import warnings

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword

# Login without TLS is what the tests want; keep the test output free of the server's chatter.
warnings.filterwarnings("ignore")
logging.getLogger("mail.log").setLevel(logging.CRITICAL)

folder, user, password = sys.argv[1], sys.argv[2].encode(), sys.argv[3].encode()


class Handler:
    def __init__(self):
        self.count = 0

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address.split("@")[0] == "refused":
            return "550 5.1.1 <%s>: Recipient address rejected: no such mailbox" % address
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        base = os.path.join(folder, "%03d" % self.count)
        with open(base + ".eml", "wb") as f:
            f.write(envelope.original_content)
        with open(base + ".env", "w") as f:
            f.write("\n".join([envelope.mail_from] + envelope.rcpt_tos) + "\n")
        return "250 2.0.0 Message accepted for delivery"


def authenticator(server, session, envelope, mechanism, auth_data):
    # A failure must not be marked handled: the server then answers 535 itself.
    if (isinstance(auth_data, LoginPassword)
            and auth_data.login == user and auth_data.password == password):
        return AuthResult(success=True)
    return AuthResult(success=False, handled=False)


async def main():
    loop = asyncio.get_running_loop()
    handler = Handler()
    server = await loop.create_server(
        lambda: SMTP(handler, authenticator=authenticator, auth_required=True,
                     auth_require_tls=False, hostname="testserver"),
        "127.0.0.1", 0)
    print(server.sockets[0].getsockname()[1], flush=True)
    stop = loop.create_future()

    def on_input():
        if not os.read(sys.stdin.fileno(), 4096) and not stop.done():
            stop.set_result(None)

    loop.add_reader(sys.stdin.fileno(), on_input)
    await stop
    server.close()


asyncio.run(main())
