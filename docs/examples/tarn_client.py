#!/usr/bin/env python3
"""A small Tarn Server client: sends one request (a qbXML file, or a gateway
command such as QUICKBOOKSINFO) over TCP or through the request folder, and
prints the answer. Exit status: 0 answered, 1 the gateway answered an error.

  tarn_client.py socket HOST PORT REQUEST
  tarn_client.py folder PROCESS_FOLDER RESPONSE_FOLDER REQUEST

REQUEST is a file name, or text beginning with an upper-case letter that is
sent as it stands (QUICKBOOKSINFO, QBFILENAME:DEFAULT, CLOSEQB:).
"""
import os
import socket
import sys
import time

END = b"\x1f"  # ends a request and every reply
FM = b"\xfe"  # the field mark: after the reply header, and as line end


def ask_socket(host, port, request):
    """Returns (0, answer) or (error number, message)."""
    with socket.create_connection((host, int(port)), timeout=120) as connection:
        connection.sendall(request + END)
        pending = b""
        while True:
            while END not in pending:
                chunk = connection.recv(65536)
                if not chunk:
                    raise ConnectionError("the gateway closed the connection")
                pending += chunk
            reply, _, pending = pending.partition(END)
            if reply != b"ERROR: 99":
                break
            print("QuickBooks is loading; the answer follows", file=sys.stderr)
    head, _, text = reply.partition(FM)
    if head.startswith(b"ERROR: "):
        return int(head[7:]), text
    # The header's number is only a size hint: the reply ends at END.
    return 0, text.replace(FM, b"\n")


def ask_folder(process_folder, response_folder, request, name=None):
    name = name or "py%d.trn" % os.getpid()
    answer = os.path.join(response_folder, name)
    if os.path.exists(answer):
        os.remove(answer)
    # Written under a hidden name, which the gateway leaves alone, then
    # renamed in: the gateway never sees half a request.
    hidden = os.path.join(process_folder, "." + name + ".part")
    with open(hidden, "wb") as part:
        part.write(request)
    os.rename(hidden, os.path.join(process_folder, name))
    deadline = time.time() + 120
    while time.time() < deadline:
        try:
            with open(answer, "rb") as response:
                text = response.read()
        except FileNotFoundError:
            time.sleep(0.1)
            continue
        if text.startswith(b"ERROR 99\r\n"):
            time.sleep(0.5)  # the loading notice: the answer replaces it
            continue
        os.remove(answer)
        lines = text.replace(b"\r", b"").split(b"\n")
        if lines[0].startswith(b"ERROR "):
            return int(lines[0][6:]), b"\n".join(lines[1:]).rstrip(b"\n")
        return 0, b"\n".join(lines)
    raise TimeoutError("no answer in " + response_folder)


def main(argv):
    if len(argv) != 5 or argv[1] not in ("socket", "folder"):
        sys.exit(__doc__)
    request = argv[4]
    if request[:1].isupper() and not os.path.exists(request):
        data = request.encode("latin-1")
    else:
        with open(request, "rb") as file:
            data = file.read()
    ask = ask_socket if argv[1] == "socket" else ask_folder
    number, text = ask(argv[2], argv[3], data)
    if number:
        print("ERROR %d" % number)
    sys.stdout.write(text.decode("cp1252", "replace").rstrip("\n") + "\n")
    return 1 if number else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
