"""SMTP server for the mail tests: listens on 127.0.0.1 on a free port, prints
the port on its first line, and stores every message it accepts as
<out>/NNN.eml plus <out>/NNN.json (envelope and the message as Python's own
e-mail parser reads it)."""
import argparse
import asyncio
import email
import email.policy
import json
import os
import ssl
import sys

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword


class Store:
    def __init__(self, out, refused):
        self.out = out
        self.refused = set(a.lower() for a in refused)
        self.count = 0
        self.stall = ""

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address.lower() in self.refused:
            return "550 5.1.1 Mailbox unavailable"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        if self.stall == "BODY":
            await asyncio.sleep(3600)
        self.count += 1
        base = os.path.join(self.out, "%03d" % self.count)
        raw = envelope.original_content or envelope.content
        with open(base + ".eml", "wb") as f:
            f.write(raw)
        msg = email.message_from_bytes(raw, policy=email.policy.default)
        attachments = []
        body = None
        for part in msg.walk():
            if part.is_multipart():
                continue
            if part.get_filename():
                attachments.append({"filename": part.get_filename(),
                                    "content_type": part.get_content_type(),
                                    "data": part.get_payload(decode=True).decode("utf-8", "replace")})
            elif body is None:
                body = part.get_content()
        summary = {
            "mail_from": envelope.mail_from,
            "rcpt_tos": envelope.rcpt_tos,
            "from": str(msg["From"]),
            "to": str(msg["To"]),
            "subject": str(msg["Subject"]),
            "raw_headers": raw.split(b"\r\n\r\n", 1)[0].decode("latin-1"),
            "header_names": [k for k in msg.keys()],
            "body": body,
            "attachments": attachments,
            "tls": session.ssl is not None,
            "authenticated": bool(session.authenticated),
        }
        with open(base + ".json", "w", encoding="utf-8") as f:
            json.dump(summary, f, ensure_ascii=False)
        return "250 Message accepted"


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--out", required=True)
    p.add_argument("--user", default="")
    p.add_argument("--password", default="")
    p.add_argument("--cert")
    p.add_argument("--key")
    p.add_argument("--refuse", action="append", default=[])
    # Stop answering at one step of the dialogue (EHLO, NOOP, MAIL, RCPT,
    # DATA, BODY: after the message's final dot, QUIT); the connection stays open.
    p.add_argument("--stall", default="")
    a = p.parse_args()

    context = None
    if a.cert:
        context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        context.load_cert_chain(a.cert, a.key)

    def authenticator(server, session, envelope, mechanism, auth_data):
        ok = (isinstance(auth_data, LoginPassword)
              and auth_data.login.decode() == a.user and auth_data.password.decode() == a.password)
        return AuthResult(success=ok, handled=False)

    store = Store(a.out, a.refuse)
    store.stall = a.stall.upper()

    class StallingSMTP(SMTP):
        async def _stall(self, step):
            if store.stall == step:
                await asyncio.sleep(3600)

        async def smtp_EHLO(self, arg):
            await self._stall("EHLO")
            return await super().smtp_EHLO(arg)

        async def smtp_NOOP(self, arg):
            await self._stall("NOOP")
            return await super().smtp_NOOP(arg)

        async def smtp_MAIL(self, arg):
            await self._stall("MAIL")
            return await super().smtp_MAIL(arg)

        async def smtp_RCPT(self, arg):
            await self._stall("RCPT")
            return await super().smtp_RCPT(arg)

        async def smtp_DATA(self, arg):
            await self._stall("DATA")
            return await super().smtp_DATA(arg)

        async def smtp_QUIT(self, arg):
            await self._stall("QUIT")
            return await super().smtp_QUIT(arg)

    def factory():
        kwargs = {"hostname": "pendrix-test"}
        if a.user:
            kwargs.update(authenticator=authenticator, auth_required=True,
                          auth_require_tls=context is not None)
        if context is not None:
            kwargs.update(tls_context=context, require_starttls=True)
        return StallingSMTP(store, **kwargs)

    loop = asyncio.new_event_loop()
    server = loop.run_until_complete(loop.create_server(factory, "127.0.0.1", 0))
    print(server.sockets[0].getsockname()[1], flush=True)
    try:
        loop.run_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
