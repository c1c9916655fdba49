"""Prints the messages of a Maildir folder (or one .eml file) as JSON, for the mail tests.

Each message: subject, from, to (headers), rcpt_to (the envelope recipients that the test
server recorded), body (the plain-text part) and attachments (filename, content_type, data in
base64), and raw (the whole message as received, in base64)."""
import base64
import email
import email.policy
import json
import os
import sys


def describe(raw):
    msg = email.message_from_bytes(raw, policy=email.policy.default)
    body_part = msg.get_body(preferencelist=("plain",))
    attachments = []
    for part in msg.iter_attachments():
        data = part.get_payload(decode=True) or b""
        attachments.append({
            "filename": part.get_filename(),
            "content_type": part.get_content_type(),
            "data": base64.b64encode(data).decode("ascii"),
        })
    return {
        "subject": str(msg.get("Subject", "")),
        "from": str(msg.get("From", "")),
        "to": str(msg.get("To", "")),
        "rcpt_to": str(msg.get("X-RcptTo", "")),
        "body": body_part.get_content() if body_part is not None else "",
        "attachments": attachments,
        "raw": base64.b64encode(raw).decode("ascii"),
    }


def main(path):
    if os.path.isfile(path):
        files = [path]
    else:
        folder = os.path.join(path, "new")
        files = sorted(os.path.join(folder, f) for f in os.listdir(folder)) if os.path.isdir(folder) else []
    out = []
    for f in files:
        with open(f, "rb") as fh:
            out.append(describe(fh.read()))
    json.dump(out, sys.stdout)


if __name__ == "__main__":
    main(sys.argv[1])
