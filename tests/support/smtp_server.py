#!/usr/bin/python3
"""A small SMTP server for tests and for trying the program without a real gateway.

Listens on 127.0.0.1 (port 0 = any free port) and prints "PORT <n>" on its first line of
output once it accepts connections. Every accepted message is stored in --folder as NNN.eml
(the bytes as received) and NNN.json (what a MIME parser reads from it, plus the envelope).

Modes:
  --auth USER PASSWORD     require AUTH (LOGIN or PLAIN) with exactly these credentials
  --auth-any               require AUTH, accept any user name and password
  --starttls CERT KEY      offer STARTTLS with this certificate and key
  --require-tls            refuse MAIL before STARTTLS
  --no-starttls            never offer STARTTLS (the default without --starttls)
  --refuse-recipient ADDR  answer 550 to RCPT TO:<ADDR>
  --drop-after-data-bytes N  close the connection after N bytes of message data
  --stall                  accept connections and never say anything
  --stall-in-data          answer up to DATA, then take the message data and never reply
                           (each DATA begun adds a line to data.log in the folder)
  --stall-mid-data N       after N bytes of message data, stop reading and never reply
  --stall-after-dot        store the whole message, then never reply to its final dot
  --drop-after-dot         store the whole message, then close the connection without a reply
  --refuse-message         answer 554 to every message's final dot (nothing is stored)
  --refuse-first N REPLY   answer REPLY (e.g. "421 4.3.2 Try again later") to the first N
                           messages' final dots (nothing stored); later ones are accepted
Each connection adds a line to connections.log in the folder, each AUTH attempt one to
auth.log (user name and result, never the password).
Stops on SIGTERM or SIGINT.
"""

import argparse
import asyncio
import base64
import email
import email.policy
import json
import logging
import os
import signal
import socket
import ssl
import sys
import warnings

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword


def parse_arguments():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--folder", required=True)
    parser.add_argument("--auth", nargs=2, metavar=("USER", "PASSWORD"))
    parser.add_argument("--auth-any", action="store_true")
    parser.add_argument("--starttls", nargs=2, metavar=("CERT", "KEY"))
    parser.add_argument("--require-tls", action="store_true")
    parser.add_argument("--no-starttls", action="store_true")
    parser.add_argument("--refuse-recipient", default="")
    parser.add_argument("--drop-after-data-bytes", type=int, default=-1)
    parser.add_argument("--stall", action="store_true")
    parser.add_argument("--stall-in-data", action="store_true")
    parser.add_argument("--stall-mid-data", type=int, default=-1)
    parser.add_argument("--stall-after-dot", action="store_true")
    parser.add_argument("--drop-after-dot", action="store_true")
    parser.add_argument("--refuse-message", action="store_true")
    parser.add_argument("--refuse-first", nargs=2, metavar=("N", "REPLY"))
    return parser.parse_args()


def describe_address(header):
    """Display name and address of the first mailbox of a parsed address header."""
    if header is None or not header.addresses:
        return {"name": "", "address": ""}
    first = header.addresses[0]
    return {"name": first.display_name, "address": first.addr_spec}


def describe_message(raw):
    """What a mail reader sees in the message: decoded headers and parts."""
    try:
        # UTF-8 headers (addresses sent with SMTPUTF8) are read as text, as RFC 6532 says.
        message = email.message_from_string(raw.decode("utf-8"), policy=email.policy.default)
    except UnicodeDecodeError:
        message = email.message_from_bytes(raw, policy=email.policy.default)
    parts = []
    for part in message.walk():
        if part.is_multipart():
            continue
        payload = part.get_payload(decode=True) or b""
        entry = {
            "content_type": part.get_content_type(),
            "charset": part.get_content_charset() or "",
            "disposition": part.get_content_disposition() or "",
            "filename": part.get_filename() or "",
            "transfer_encoding": part.get("Content-Transfer-Encoding", ""),
            "data_base64": base64.b64encode(payload).decode("ascii"),
        }
        if part.get_content_maintype() == "text":
            entry["text"] = payload.decode(entry["charset"] or "ascii", errors="replace")
        parts.append(entry)
    return {
        "from": describe_address(message["From"]),
        "to": describe_address(message["To"]),
        "subject": str(message["Subject"] or ""),
        "date": str(message["Date"] or ""),
        "message_id": str(message["Message-ID"] or ""),
        "mime_version": str(message["MIME-Version"] or ""),
        "content_type": message.get_content_type(),
        "defects": [type(d).__name__ for d in message.defects],
        "parts": parts,
    }


class Store:
    """Writes each accepted message as NNN.eml and NNN.json, numbered from 001."""

    def __init__(self, folder, refuse_recipient, offer_auth, after_dot="", refuse_first=None):
        self.folder = folder
        # [count left, reply]: the next messages refused with that reply
        self.refuse_first = [int(refuse_first[0]), refuse_first[1]] if refuse_first else [0, ""]
        self.after_dot = after_dot  # "", "stall", "drop" or "refuse": the answer to a message
        self.refuse = refuse_recipient.lower()
        self.offer_auth = offer_auth
        self.count = 0
        os.makedirs(folder, exist_ok=True)

    async def handle_EHLO(self, server, session, envelope, hostname, responses):
        session.host_name = hostname
        # Without AUTH asked for, none is offered, as a relay inside a network would do.
        if not self.offer_auth:
            responses = [r for r in responses if not r.startswith("250-AUTH")]
        return responses

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if self.refuse and address.lower() == self.refuse:
            return "550 5.1.1 Recipient refused"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        if self.after_dot == "refuse":
            return "554 5.6.0 Message refused"
        if self.refuse_first[0] > 0:
            self.refuse_first[0] -= 1
            append_line(self.folder, "refused.log", self.refuse_first[1])
            return self.refuse_first[1]
        self.count += 1
        base = os.path.join(self.folder, "%03d" % self.count)
        raw = envelope.original_content or envelope.content
        if isinstance(raw, str):
            raw = raw.encode("utf-8", errors="surrogateescape")
        description = describe_message(raw)
        login = getattr(session.auth_data, "login", b"") or b""
        description["envelope"] = {
            "mail_from": envelope.mail_from,
            "rcpt_tos": envelope.rcpt_tos,
            "auth_user": login.decode("utf-8", "replace"),
            "tls": session.ssl is not None,
        }
        # The .json is written last and renamed into place: once it exists, both are whole.
        with open(base + ".eml", "wb") as out:
            out.write(raw)
        with open(base + ".json.part", "w", encoding="utf-8") as out:
            json.dump(description, out, ensure_ascii=False, indent=1)
        os.replace(base + ".json.part", base + ".json")
        if self.after_dot == "drop":
            server.transport.abort()
        if self.after_dot:
            await asyncio.Event().wait()  # no reply ever (cancelled when the client goes)
        return "250 Message accepted"


def append_line(folder, name, line):
    with open(os.path.join(folder, name), "a", encoding="utf-8") as out:
        out.write(line + "\n")


def make_authenticator(arguments):
    def authenticate(server, session, envelope, mechanism, auth_data):
        if not isinstance(auth_data, LoginPassword):
            return AuthResult(success=False, handled=False)
        ok = arguments.auth_any or (
            auth_data.login == arguments.auth[0].encode()
            and auth_data.password == arguments.auth[1].encode()
        )
        login = auth_data.login.decode("utf-8", "replace")
        append_line(arguments.folder, "auth.log", "%s %s %s" % (
            mechanism, login, "accepted" if ok else "refused"))
        if not ok:
            return AuthResult(success=False, handled=False)
        return AuthResult(success=True, auth_data=auth_data)

    return authenticate


class TestSMTP(SMTP):
    """aiosmtpd's server, able to drop the connection in the middle of the message data."""

    drop_after = -1
    stall_mid_data = -1
    stall_in_data_folder = None

    def __init__(self, *args, **kwargs):
        super().__init__(*args, **kwargs)
        self._in_data = False
        self._data_bytes = 0

    def connection_made(self, transport):
        if self.stall_mid_data >= 0:
            # A small receive buffer, so the client's data backs up soon after reading stops.
            sock = transport.get_extra_info("socket")
            if sock is not None:
                sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
        super().connection_made(transport)

    async def push(self, status):
        if (status if isinstance(status, str) else status.decode("ascii", "replace")).startswith(
            "354"
        ):
            self._in_data = True
            if self.stall_in_data_folder:
                append_line(self.stall_in_data_folder, "data.log", "data")
        await super().push(status)

    def data_received(self, data):
        if self._in_data and self.stall_in_data_folder:
            return  # swallowed: the client waits for a reply that never comes
        if self._in_data and self.stall_mid_data >= 0:
            self._data_bytes += len(data)
            if self._data_bytes >= self.stall_mid_data:
                # Stops reading: the client's data backs up until its sending stalls.
                self.transport.pause_reading()
                return
        if self._in_data and self.drop_after >= 0:
            self._data_bytes += len(data)
            if self._data_bytes >= self.drop_after:
                self.transport.abort()
                return
        super().data_received(data)


def make_server_factory(arguments):
    wants_auth = bool(arguments.auth) or arguments.auth_any
    after_dot = ""
    if arguments.stall_after_dot:
        after_dot = "stall"
    elif arguments.drop_after_dot:
        after_dot = "drop"
    elif arguments.refuse_message:
        after_dot = "refuse"
    store = Store(arguments.folder, arguments.refuse_recipient, wants_auth, after_dot,
                  arguments.refuse_first)
    tls_context = None
    if arguments.starttls and not arguments.no_starttls:
        tls_context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        tls_context.load_cert_chain(*arguments.starttls)
    TestSMTP.drop_after = arguments.drop_after_data_bytes
    TestSMTP.stall_mid_data = arguments.stall_mid_data
    if arguments.stall_in_data:
        TestSMTP.stall_in_data_folder = arguments.folder

    def factory():
        append_line(arguments.folder, "connections.log", "connection")
        return TestSMTP(
            store,
            hostname="localhost",
            ident="test SMTP server",
            tls_context=tls_context,
            require_starttls=arguments.require_tls,
            authenticator=make_authenticator(arguments) if wants_auth else None,
            auth_required=wants_auth,
            auth_require_tls=False,
            enable_SMTPUTF8=True,
        )

    return factory


async def hold_connection(reader, writer):
    """--stall: keep the connection open and say nothing until the client gives up."""
    append_line(hold_connection.folder, "connections.log", "connection")
    try:
        await reader.read()
    finally:
        writer.close()


async def serve(arguments):
    loop = asyncio.get_running_loop()
    os.makedirs(arguments.folder, exist_ok=True)
    if arguments.stall:
        hold_connection.folder = arguments.folder
        server = await asyncio.start_server(hold_connection, arguments.host, arguments.port)
    else:
        server = await loop.create_server(
            make_server_factory(arguments), arguments.host, arguments.port
        )
    port = server.sockets[0].getsockname()[1]
    print("PORT %d" % port, flush=True)
    stop = asyncio.Event()
    for number in (signal.SIGTERM, signal.SIGINT):
        loop.add_signal_handler(number, stop.set)
    await stop.wait()
    server.close()


def main():
    arguments = parse_arguments()
    # Plain AUTH without TLS is what the loopback tests ask for: no warnings about it.
    warnings.simplefilter("ignore")
    logging.getLogger("mail.log").setLevel(logging.ERROR)
    if arguments.auth and arguments.auth_any:
        sys.exit("--auth and --auth-any exclude each other")
    asyncio.run(serve(arguments))


if __name__ == "__main__":
    main()
